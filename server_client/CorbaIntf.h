#pragma once
// TCorbaIntf: the server connection over CORBA. It does not speak CORBA
// itself: it drives the server-interface library (hostbridge.so), whose ORB
// object and three proxies (session provider, dataset provider, transaction
// engine) it creates as component objects and points at the server objects'
// corbaloc locations.
//
// Two time limits of section "CORBA" reach every proxy: "ConnectTimeout"
// (seconds to locate an address, default 10; a silent address gives way to
// the next of the ";" list) and "StallTimeout" (seconds a call may wait for
// its reply, default 120); "0" means none. A call of the main thread runs on
// a helper thread while the main thread serves Qt events.

#include "server_client/NServerConnection.h"
#include "server_client/hostbridge/HostbridgeIntf.h"

#include <QString>
#include <atomic>
#include <functional>
#include <mutex>

class TMemIniFile;

class TCorbaIntf : public INServerConnection {
public:
    // Locations as given, SSL off.
    TCorbaIntf(const QString& ASessionProviderLocation, const QString& ADataSetProviderLocation,
               const QString& ATransactEngineLocation);
    // Section "CORBA" of AIniFile, or the client parameters when it is null.
    explicit TCorbaIntf(const TMemIniFile* AIniFile);

    QString GetConnectionMode() override { return QStringLiteral("CORBA"); }
    void Connect(const QString& AUserName, bool ACertMode) override;
    void Disconnect() override;
    void SetSessionID(int64_t ASessionID) override;
    void PrepareLogout() override;
    QByteArray ProcessJobUtf8(const QByteArray& ATask, bool ACompress) override;
    int32_t StartJob(const QString& ATask) override;
    bool CancelJob(int32_t AJob_ID) override;
    QVariant GetJobStatus(int32_t AJob_ID) override;
    QString FetchJob(int32_t AJob_ID) override;
    QVariant GetMetadata(const QString& AProviderName) override;

    QString SessionProviderLocation() const { return FSessionProviderLocation; }
    QString DataSetProviderLocation() const { return FDataSetProviderLocation; }
    QString TransactEngineLocation() const { return FTransactEngineLocation; }
    QString SSLCertificateProviderName() const { return FSSLCertificateProviderName; }
    bool UseSSL() const { return FUseSSL; }
    int ConnectTimeoutMs() const { return FConnectTimeoutMs; }
    // Calls on their way now (from any thread), for inspection.
    int CallsInProgress() const { return FCallsInProgress; }
    int StallTimeoutMs() const { return FStallTimeoutMs; }
    // The proxies, for inspection (empty before Connect).
    ComPtr<ISessionProvider> SessionProvider() const { return Get(FSessionProvider); }
    ComPtr<IDataSetProvider> DataSetProvider() const { return Get(FDataSetProvider); }
    ComPtr<ITransactEngine> TransactEngine() const { return Get(FTransactEngine); }

    // "corbaloc:iiop:1.2@<address>/<object>" for each address of the ";"
    // list, joined by ";".
    static QString BuildLocation(const QString& AServers, const QString& AObjectName);
    // The library's file name and the developers' folder searched after the
    // program's own.
    static const QString LibraryFileName;
    static const QString DesignLibraryFolder;
    // The limits without configuration, in milliseconds.
    static constexpr int DefaultConnectTimeout = 10000;
    static constexpr int DefaultStallTimeout = 120000;

private:
    // Registers the library's classes unless they are known already.
    static void LocateLibrary();
    QString ReplyText(QByteArray AReply);
    ComPtr<ITransactEngineEx> TransactEngineEx();
    // Points a new proxy at its location, activates it and gives it the limits.
    template <class T>
    ComPtr<T> CreateProxy(const CLSID& AClassID, const QString& ALocation);
    // Makes a call of the library where RunServingEvents puts it; the
    // library's failure text belongs to the thread that made the call.
    template <class T>
    T Call(const std::function<T()>& ACall);

    // Job workers call while the main thread connects or disconnects: every
    // call works on its own reference to a proxy, taken under the lock, and
    // a proxy let go is released outside it.
    template <class T>
    ComPtr<T> Get(const ComPtr<T>& AProxy) const
    {
        std::lock_guard lock(FProxyLock);
        return AProxy;
    }
    template <class T>
    void Put(ComPtr<T>& AProxy, ComPtr<T> AValue)
    {
        {
            std::lock_guard lock(FProxyLock);
            std::swap(AProxy, AValue);
        }
    }

    QString FSessionProviderLocation;
    QString FDataSetProviderLocation;
    QString FTransactEngineLocation;
    QString FSSLCertificateProviderName;
    bool FUseSSL = false;
    int FConnectTimeoutMs = DefaultConnectTimeout;
    int FStallTimeoutMs = DefaultStallTimeout;
    std::atomic<int> FCallsInProgress{0};
    mutable std::mutex FProxyLock;
    ComPtr<IORBProvider> FOrb;
    ComPtr<ISessionProvider> FSessionProvider;
    ComPtr<IDataSetProvider> FDataSetProvider;
    ComPtr<ITransactEngine> FTransactEngine;
};

// A failed library call as EOleSysError: the library's text for the calling
// thread (from AObject) and the HRESULT. An unreachable or silent server's
// text is led by kNoServerConnection.
void OleCheck(HRESULT AResult, IUnknown* AObject);
