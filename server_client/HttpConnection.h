#pragma once
// TfxHTTPConnection: the server connection over HTTP. Every operation is one
// POST to the configured URL, named by "method" and carrying "sessionid";
// job requests may travel as raw bodies, "gzipv2"-compressed above 8192 bytes.
//
// Used by the main thread and job workers at once. A request object is not
// shareable (its header list), so each request takes one of its own from the
// connection's idle ones, or a new one made with the same settings: no
// request waits behind another, so a cancel or a logout goes out while a
// status request hangs. A request of the main thread runs on a helper thread
// while the main thread serves Qt events (windows repaint, buttons work).
// The connection must outlive its requests: do not destroy it from an event
// handler while one of its requests waits.

#include "http/HttpErrors.h"
#include "http/HttpInterfaces.h"
#include "http/HttpParams.h"
#include "server_client/NServerConnection.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class TMemIniFile;

// The keys of section "HTTP" (or the client parameters of those names).
struct THttpConnectionSettings {
    QString HttpLib;
    QString URL;
    QString ProxyEnable;
    QString ProxyServer;
    QString ProxyPort;
    QString ProxyAuthentication;
    QString ProxyUser;
    QString ProxyPassword;
    QString CAFile;         // extra trusted CAs (PEM) beside the system store; Read makes a
                            // relative path one in the folder of the configuration file
    QString ConnectTimeout; // seconds to connect; empty: 30; 0: no limit
    QString StallTimeout;   // seconds without a byte once connected; empty: 120; 0: no limit

    static THttpConnectionSettings Read(const TMemIniFile* AIniFile);
};

// Codes of the ENError the connection raises for transport failures, so that
// callers (and the error results that carry a code) can tell them apart:
// E_ABORT_CODE: the server cannot be reached, or a time limit ran out (the
// reconnect question is offered for it); kHttpTlsFailureCode: TLS failed;
// HttpStatusErrorCode(status): the proxy refused with that status.
constexpr int32_t kHttpTlsFailureCode = WinHttpErrors::HResult(WinHttpErrors::SecureFailure);
constexpr int32_t HttpStatusErrorCode(int AStatus)
{
    return int32_t(0x80190000u | uint32_t(AStatus));
}

class TfxHTTPConnection : public INServerConnection {
public:
    explicit TfxHTTPConnection(const TMemIniFile* AIniFile);
    explicit TfxHTTPConnection(const THttpConnectionSettings& ASettings);
    // With a given back end instead of the one HttpLib names.
    TfxHTTPConnection(const THttpConnectionSettings& ASettings, IfxHttpLibPtr ALib);
    ~TfxHTTPConnection() override;

    QString GetConnectionMode() override { return QStringLiteral("HTTP"); }
    void Connect(const QString&, bool) override {}
    void Disconnect() override { FSessionID = 0; }
    void SetSessionID(int64_t ASessionID) override { FSessionID = ASessionID; }
    void PrepareLogout() override {}
    QByteArray ProcessJobUtf8(const QByteArray& ATask, bool ACompress) override;
    int32_t StartJob(const QString& ATask) override;
    bool CancelJob(int32_t AJob_ID) override;
    QVariant GetJobStatus(int32_t AJob_ID) override;
    QString FetchJob(int32_t AJob_ID) override;
    QVariant GetMetadata(const QString& AProviderName) override;

    int64_t SessionID() const { return FSessionID; }
    QString URL() const { return FURL; }
    // The first request object (its proxy settings, CA file and limits),
    // for inspection; the others are made the same.
    IfxHttpRequestPtr Request() const { return FHTTP; }
    // Requests on their way now (from any thread), for inspection.
    int RequestsInProgress() const;

private:
    IfxHttpRequestPtr NewRequest() const;
    QByteArray FormRequest(const QString& AMethod, const TfxHttpParams& AParams);
    QByteArray RawRequest(const QString& AMethod, const QByteArray& ABody);
    QString TextRequest(const QString& AMethod, const TfxHttpParams& AParams);
    // Runs ARequest with a request object of its own (an idle one or a new
    // one); on the main thread with an application object the request serves
    // Qt events while it waits.
    QByteArray Run(const std::function<QByteArray(IfxHttpRequest&)>& ARequest);
    // One POST and its reply; maps the transport failures to ENError (see the
    // codes above) and another status than 200 to an error with the status text.
    static QByteArray Send(IfxHttpRequest& AHttp, const std::function<bool(IfxHttpResponsePtr&)>& APost);

    THttpConnectionSettings FSettings;
    int FConnectTimeoutMs;
    int FStallTimeoutMs;
    IfxHttpLibPtr FLib;
    IfxHttpRequestPtr FHTTP;
    QString FURL;
    std::atomic<int64_t> FSessionID{0};
    mutable std::mutex FLock; // guards the idle request objects
    std::vector<IfxHttpRequestPtr> FIdle;
    mutable int FMade = 0;
};
