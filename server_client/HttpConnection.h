#pragma once
// TfxHTTPConnection: the server connection over HTTP. Every operation is one
// POST to the configured URL, named by "method" and carrying "sessionid";
// job requests may travel as raw bodies, "gzipv2"-compressed above 8192 bytes.
//
// Used by the main thread and job workers at once: the request object is not
// shareable, so every request runs under one lock.

#include "http/HttpInterfaces.h"
#include "http/HttpParams.h"
#include "server_client/NServerConnection.h"

#include <atomic>
#include <mutex>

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

    static THttpConnectionSettings Read(const TMemIniFile* AIniFile);
};

class TfxHTTPConnection : public INServerConnection {
public:
    explicit TfxHTTPConnection(const TMemIniFile* AIniFile);
    explicit TfxHTTPConnection(const THttpConnectionSettings& ASettings);
    // With a given back end instead of the one HttpLib names.
    TfxHTTPConnection(const THttpConnectionSettings& ASettings, IfxHttpLibPtr ALib);

    QString GetConnectionMode() override { return QStringLiteral("HTTP"); }
    void Connect(const QString&, bool) override {}
    void Disconnect() override { FSessionID = 0; }
    void SetSessionID(int64_t ASessionID) override { FSessionID = ASessionID; }
    void PrepareLogout() override {}
    QString ProcessJob(const QString& ATask, bool ACompress) override;
    int32_t StartJob(const QString& ATask) override;
    bool CancelJob(int32_t AJob_ID) override;
    QVariant GetJobStatus(int32_t AJob_ID) override;
    QString FetchJob(int32_t AJob_ID) override;
    QVariant GetMetadata(const QString& AProviderName) override;

    int64_t SessionID() const { return FSessionID; }
    QString URL() const { return FURL; }
    // The request object (its proxy settings), for inspection.
    IfxHttpRequestPtr Request() const { return FHTTP; }

private:
    void ApplyProxy(const THttpConnectionSettings& ASettings);
    QByteArray FormRequest(const QString& AMethod, const TfxHttpParams& AParams);
    QByteArray RawRequest(const QString& AMethod, const QByteArray& ABody);
    QString TextRequest(const QString& AMethod, const TfxHttpParams& AParams);
    // Runs one POST under the lock; maps "cannot reach" to the E_ABORT error
    // and a status other than 200 to an error with the status text.
    QByteArray Send(const std::function<bool(IfxHttpResponsePtr&)>& APost);

    std::mutex FLock;
    IfxHttpRequestPtr FHTTP;
    QString FURL;
    std::atomic<int64_t> FSessionID{0};
};

// The text sent for an unreachable server (followed by two CRs and the cause).
extern const QString kNoServerConnection;
