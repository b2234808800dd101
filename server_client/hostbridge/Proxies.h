#pragma once
// The proxies of the three server objects and the ORB object.

#include "platform/ComObject.h"
#include "server_client/hostbridge/HostbridgeIntf.h"

#include <omniORB4/CORBA.h>

#include <QString>

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

namespace hostbridge {

// Records the calling thread's failure text and returns AResult.
HRESULT Fail(HRESULT AResult, const QString& AText);
// A C++ or CORBA exception in flight as an HRESULT (call inside catch).
HRESULT FailFromException();
QString FromOle(const OLECHAR* AText);
BSTR ToBstr(const QString& AText);

// Location, session, activation, time limits and moving from address to
// address, shared by the proxies.
//
// Each address of the location has two object references, both with their
// own time limit: one for locating the address (the connect limit) and the
// proxy's interface for the calls (the call limit). An address is located
// before its first call, and again when it has not answered for a while
// (HB_RECHECK_AFTER_MS), so that a server that went away since is noticed
// before a request is written to its dead connection.
class TServiceCore {
public:
    // Makes the reference of the proxy's interface for an address (a new one).
    using TNarrow = CORBA::Object_ptr (*)(CORBA::Object_ptr);
    explicit TServiceCore(TNarrow ANarrow) : FNarrow(ANarrow) {}

    HRESULT SetLocation(const OLECHAR* ALocation);
    HRESULT GetLocation(BSTR* ALocation);
    int32_t SessionID() const { return FSessionID; }
    void SetSessionID(int32_t AValue) { FSessionID = AValue; }
    HRESULT SetActive(bool AActive);
    bool Active() const { return FActive; }
    HRESULT SetCallTimeout(int32_t AMilliseconds);
    HRESULT SetConnectTimeout(int32_t AMilliseconds);
    int32_t ConnectTimeout();
    // Runs ACall on the interface's reference of the address that answered
    // last. An address that cannot be located in time, or that fails a call
    // without having received it (completion status "no": refused, gone, no
    // such object), gives way to the next; after such a failed call the
    // whole list is tried again, the failed address last. A call that may
    // have reached the server is never sent again. Failures become HRESULTs.
    HRESULT Invoke(const std::function<void(CORBA::Object_ptr)>& ACall);

private:
    struct TAddress {
        QString Server;            // "host:port", for messages
        CORBA::Object_var Locator; // with the connect limit
        CORBA::Object_var Target;  // the proxy's interface, with the call limit
        std::atomic<bool> Located{false};
        std::atomic<int64_t> LastAnswerMs{0};
    };
    using TAddresses = std::vector<std::shared_ptr<TAddress>>;

    // True when the address answers a locate request in time; else the
    // reason, naming the address.
    bool Locate(TAddress& AAddress, int32_t AConnectTimeout, QString& AReason);
    void ApplyLimits(TAddress& AAddress) const;

    const TNarrow FNarrow;
    std::mutex FLock;
    QString FLocation;
    std::shared_ptr<const TAddresses> FAddresses;
    size_t FCurrent = 0; // the address that answered last
    std::atomic<int32_t> FSessionID{0};
    std::atomic<bool> FActive{false};
    int32_t FTimeout = 0;
    int32_t FConnectTimeout = 0;
};

template <class I, class... More>
class TServiceProxy : public ComObject<I, IServiceErrorInfo, IServiceLimits, More...> {
public:
    explicit TServiceProxy(TServiceCore::TNarrow ANarrow) : FCore(ANarrow) {}

    HRESULT QueryInterface(const IID& iid, void** object) override
    {
        if (object && iid == InterfaceID<IService>()) {
            *object = static_cast<IService*>(static_cast<I*>(this));
            this->AddRef();
            return S_OK;
        }
        return ComObject<I, IServiceErrorInfo, IServiceLimits, More...>::QueryInterface(iid, object);
    }
    HRESULT Ping() override;
    HRESULT SetLocation(const OLECHAR* ALocation) override { return FCore.SetLocation(ALocation); }
    HRESULT GetLocation(BSTR* ALocation) override { return FCore.GetLocation(ALocation); }
    HRESULT SetSessionID(int32_t ASessionID) override
    {
        FCore.SetSessionID(ASessionID);
        return S_OK;
    }
    HRESULT GetSessionID(int32_t* ASessionID) override
    {
        if (!ASessionID)
            return E_POINTER;
        *ASessionID = FCore.SessionID();
        return S_OK;
    }
    HRESULT SetActive(VARIANT_BOOL AActive) override { return FCore.SetActive(AActive != VARIANT_FALSE); }
    HRESULT GetActive(VARIANT_BOOL* AActive) override
    {
        if (!AActive)
            return E_POINTER;
        *AActive = FCore.Active() ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT SetCallTimeout(int32_t AMilliseconds) override { return FCore.SetCallTimeout(AMilliseconds); }
    HRESULT SetConnectTimeout(int32_t AMilliseconds) override { return FCore.SetConnectTimeout(AMilliseconds); }
    HRESULT GetConnectTimeout(int32_t* AMilliseconds) override
    {
        if (!AMilliseconds)
            return E_POINTER;
        *AMilliseconds = FCore.ConnectTimeout();
        return S_OK;
    }
    HRESULT GetLastErrorText(BSTR* AText) override;

protected:
    TServiceCore FCore;
};

class TSessionProviderProxy final : public TServiceProxy<ISessionProvider> {
public:
    TSessionProviderProxy();
};

class TDataSetProviderProxy final : public TServiceProxy<IDataSetProvider> {
public:
    TDataSetProviderProxy();
    HRESULT GetMetadataText(const OLECHAR* AProviderName, BSTR* AXml) override;
    HRESULT GetMetadata(const OLECHAR* AProviderName, VARIANT* AResult) override;
};

class TTransactEngineProxy final : public TServiceProxy<ITransactEngine, ITransactEngineEx> {
public:
    TTransactEngineProxy();
    HRESULT ProcessJob(const OLECHAR* ATask, BSTR* AResult) override;
    HRESULT StartJob(const OLECHAR* ATask, int32_t* AJob_ID) override;
    HRESULT FetchJob(int32_t AJob_ID, BSTR* AResult) override;
    HRESULT GetJobStatus(int32_t AJob_ID, VARIANT* AStatus) override;
    HRESULT CancelJob(int32_t AJob_ID, VARIANT_BOOL* AResult) override;
    HRESULT ProcessJob(int32_t ARequestLength, const uint8_t* ARequest, int32_t* AReplyLength,
                       uint8_t** AReply) override;
    HRESULT FetchJob(int32_t AJob_ID, int32_t* AReplyLength, uint8_t** AReply) override;
};

class TORBProvider final : public ComObject<IORBProvider, IORBSSLSettings> {
public:
    HRESULT GetInitialized(VARIANT_BOOL* AValue) override;
    HRESULT Init(int32_t AMode) override;
    HRESULT GetUseSSL(VARIANT_BOOL* AValue) override;
    HRESULT SetUseSSL(VARIANT_BOOL AValue) override;
    HRESULT SetCAFile(const OLECHAR* APath) override;
    HRESULT SetCertificateFile(const OLECHAR* APath) override;
    HRESULT SetKeyFile(const OLECHAR* APath) override;
    HRESULT SetKeyPassword(const OLECHAR* APassword) override;
};

} // namespace hostbridge
