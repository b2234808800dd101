#include "http/HttpRequestParams.h"

void TfxHttpRequestParams::Init(const QString& AMethod, const QString& AURL)
{
    *this = TfxHttpRequestParams();
    Method = AMethod;
    URL = AURL;
}
