#pragma once
// The response both back ends return: what one exchange left behind.

#include "http/HttpInterfaces.h"

class TfxHttpResponse : public IfxHttpResponse {
public:
    TfxHttpResponse(int AStatusCode, QString AStatusText, QStringList AHeaders, QString ACookies,
                    std::unique_ptr<QIODevice> ADocument, bool AFromProxy = false);

    QIODevice* GetDocument() override { return FDocument.get(); }
    const TfxHttpHeaders& GetHeaders() override { return FHeaders; }
    QString GetCookies() override { return FCookies; }
    int GetStatusCode() override { return FStatusCode; }
    QString GetStatusText() override { return FStatusText; }
    bool GetFromProxy() override { return FFromProxy; }

private:
    int FStatusCode;
    QString FStatusText;
    TfxHttpHeaders FHeaders;
    QString FCookies;
    std::unique_ptr<QIODevice> FDocument;
    bool FFromProxy;
};
