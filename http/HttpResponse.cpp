#include "http/HttpResponse.h"

TfxHttpResponse::TfxHttpResponse(int AStatusCode, QString AStatusText, QStringList AHeaders, QString ACookies,
                                 std::unique_ptr<QIODevice> ADocument, bool AFromProxy)
    : FStatusCode(AStatusCode), FStatusText(std::move(AStatusText)), FHeaders(std::move(AHeaders)),
      FCookies(std::move(ACookies)), FDocument(std::move(ADocument)), FFromProxy(AFromProxy)
{
}
