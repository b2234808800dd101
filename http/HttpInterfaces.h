#pragma once
// The HTTP library's three interfaces. Objects are shared by reference count
// (std::shared_ptr) and freed with their last reference.

#include "http/HttpHeaders.h"
#include "http/HttpRequestParams.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <memory>

class IfxHttpResponse;
using IfxHttpResponsePtr = std::shared_ptr<IfxHttpResponse>;

// The result of one exchange; owns its body stream and header list.
class IfxHttpResponse {
public:
    virtual ~IfxHttpResponse() = default;
    virtual QIODevice* GetDocument() = 0; // readable, seekable body
    virtual const TfxHttpHeaders& GetHeaders() = 0;
    virtual QString GetCookies() = 0;
    virtual int GetStatusCode() = 0;
    virtual QString GetStatusText() = 0;
    // True when the answer is the proxy's own: its refusal of a tunnel
    // (CONNECT) for an https address, or a 407 over plain HTTP.
    virtual bool GetFromProxy() = 0;
};

// An exchangeable back end that performs exactly one exchange per call.
class IfxHttpLib {
public:
    virtual ~IfxHttpLib() = default;
    // No redirects followed; transport failures raise the back end's errors.
    virtual void DoRequest(const TfxHttpRequestParams& AParams, IfxHttpResponsePtr& Response) = 0;
    // Whether E (raised by DoRequest) belongs to error class AErrCode (the
    // classes are listed in HttpErrors.h; 901: "the server cannot be reached").
    virtual bool SameError(const std::exception& E, int AErrCode) = 0;
};
using IfxHttpLibPtr = std::shared_ptr<IfxHttpLib>;

// A request object: proxy settings, custom headers and time limits kept
// between calls, GET and POST operations, redirects (301, 302, 303, 307, 308)
// followed up to five exchanges in a row. True when the final status is 200;
// transport failures are raised. One caller at a time.
class IfxHttpRequest {
public:
    virtual ~IfxHttpRequest() = default;

    virtual QString ProxyServer() const = 0;
    virtual void SetProxyServer(const QString& v) = 0;
    virtual QString ProxyPort() const = 0;
    virtual void SetProxyPort(const QString& v) = 0;
    virtual bool ProxyAutoAuth() const = 0;
    virtual void SetProxyAutoAuth(bool v) = 0;
    virtual QString ProxyUserName() const = 0;
    virtual void SetProxyUserName(const QString& v) = 0;
    virtual QString ProxyPassword() const = 0;
    virtual void SetProxyPassword(const QString& v) = 0;
    // When not empty, replaces the content type of every request sent.
    virtual QString ContentType() const = 0;
    virtual void SetContentType(const QString& v) = 0;
    // "name=value" lines sent as request headers; callers fill and clear it.
    virtual QStringList& CustomHeaders() = 0;
    // Extra CA certificates (PEM file) trusted beside the system store.
    virtual QString CAFile() const = 0;
    virtual void SetCAFile(const QString& v) = 0;
    // Time limits of each exchange in milliseconds (0: none): to connect, and
    // without a byte sent or received once connected.
    virtual int ConnectTimeout() const = 0;
    virtual void SetConnectTimeout(int AMilliseconds) = 0;
    virtual int StallTimeout() const = 0;
    virtual void SetStallTimeout(int AMilliseconds) = 0;
    // Called now and then (at least every few tens of milliseconds) while an
    // exchange waits for the network, on the thread that sent it: a caller
    // with windows serves their events there.
    virtual void SetWhileWaiting(std::function<void()> AProc) = 0;
    // True after UseSystemProxy found a proxy: while ProxyServer is empty,
    // each exchange takes its proxy from the environment (SystemProxy.h).
    virtual bool SystemProxy() const = 0;

    virtual bool Get(const QString& AURL, const QString& ACookies, IfxHttpResponsePtr& AResponse) = 0;
    virtual bool GetText(const QString& AURL, const QString& ACookies, QString& AText) = 0;
    virtual bool GetText(const QString& AURL, QString& AText) = 0;
    virtual bool GetFile(const QString& AURL, const QString& AFileName) = 0;
    virtual bool Post(const QString& AURL, const QByteArray& AData, const QString& ACookies,
                      IfxHttpResponsePtr& AResponse) = 0;
    virtual bool PostForm(const QString& AURL, const QString& AFormText, const QString& ACookies,
                          IfxHttpResponsePtr& AResponse) = 0;
    virtual bool PostFormText(const QString& AURL, const QString& AFormText, QString& AText, QString& ACookies) = 0;
    virtual bool PostFormText(const QString& AURL, const QString& AFormText, QString& AText) = 0;
    virtual bool SameError(const std::exception& E, int AErrCode) = 0;
    // Takes the proxy of each later exchange from the environment when the
    // environment names one (true then); a ProxyServer set here still wins.
    virtual bool UseSystemProxy() = 0;
};
using IfxHttpRequestPtr = std::shared_ptr<IfxHttpRequest>;
