#pragma once
// The request object over an exchangeable back end.

#include "http/HttpInterfaces.h"

class TfxHttpRequest : public IfxHttpRequest {
public:
    explicit TfxHttpRequest(IfxHttpLibPtr ALib);
    ~TfxHttpRequest() override;

    QString ProxyServer() const override { return FProxyServer; }
    void SetProxyServer(const QString& v) override { FProxyServer = v; }
    QString ProxyPort() const override { return FProxyPort; }
    void SetProxyPort(const QString& v) override { FProxyPort = v; }
    bool ProxyAutoAuth() const override { return FProxyAutoAuth; }
    void SetProxyAutoAuth(bool v) override { FProxyAutoAuth = v; }
    QString ProxyUserName() const override { return FProxyUserName; }
    void SetProxyUserName(const QString& v) override { FProxyUserName = v; }
    QString ProxyPassword() const override { return FProxyPassword; }
    void SetProxyPassword(const QString& v) override { FProxyPassword = v; }
    QString ContentType() const override { return FContentType; }
    void SetContentType(const QString& v) override { FContentType = v; }
    QStringList& CustomHeaders() override { return FCustomHeaders; }
    QString CAFile() const override { return FCAFile; }
    void SetCAFile(const QString& v) override { FCAFile = v; }
    int ConnectTimeout() const override { return FConnectTimeout; }
    void SetConnectTimeout(int AMilliseconds) override { FConnectTimeout = AMilliseconds; }
    int StallTimeout() const override { return FStallTimeout; }
    void SetStallTimeout(int AMilliseconds) override { FStallTimeout = AMilliseconds; }
    void SetWhileWaiting(std::function<void()> AProc) override { FWhileWaiting = std::move(AProc); }
    bool SystemProxy() const override { return FSystemProxy; }

    bool Get(const QString& AURL, const QString& ACookies, IfxHttpResponsePtr& AResponse) override;
    bool GetText(const QString& AURL, const QString& ACookies, QString& AText) override;
    bool GetText(const QString& AURL, QString& AText) override;
    bool GetFile(const QString& AURL, const QString& AFileName) override;
    bool Post(const QString& AURL, const QByteArray& AData, const QString& ACookies,
              IfxHttpResponsePtr& AResponse) override;
    bool PostForm(const QString& AURL, const QString& AFormText, const QString& ACookies,
                  IfxHttpResponsePtr& AResponse) override;
    bool PostFormText(const QString& AURL, const QString& AFormText, QString& AText, QString& ACookies) override;
    bool PostFormText(const QString& AURL, const QString& AFormText, QString& AText) override;
    bool SameError(const std::exception& E, int AErrCode) override;
    bool UseSystemProxy() override;

    // Most exchanges in a row that a redirect leads to; the answer of the
    // last one is returned, redirect or not.
    static constexpr int MaxRedirects = 5;
    // The time limits a new request object starts with.
    static constexpr int DefaultConnectTimeout = 30000;
    static constexpr int DefaultStallTimeout = 120000;

private:
    // The common core of every GET and POST: proxy, content type, headers and
    // time limits of this object, then the redirect loop.
    bool Execute(TfxHttpRequestParams& AParams, IfxHttpResponsePtr& AResponse);
    // The proxy fields of one exchange: this object's proxy, or the
    // environment's for the exchange's address.
    void ApplyProxy(TfxHttpRequestParams& AParams) const;

    IfxHttpLibPtr FLib;
    QString FProxyServer;
    QString FProxyPort;
    bool FProxyAutoAuth = false;
    QString FProxyUserName;
    QString FProxyPassword;
    QString FContentType;
    QStringList FCustomHeaders;
    QString FCAFile;
    int FConnectTimeout = DefaultConnectTimeout;
    int FStallTimeout = DefaultStallTimeout;
    std::function<void()> FWhileWaiting;
    bool FSystemProxy = false;
};

IfxHttpRequestPtr NewHttpRequest(IfxHttpLibPtr ALib);

// A whole body as text: a UTF-8 or UTF-16 byte-order mark selects that
// encoding (the mark is dropped); otherwise UTF-8 when the bytes are valid
// UTF-8, else Windows-1251.
QString DecodeBodyText(const QByteArray& ABody);
