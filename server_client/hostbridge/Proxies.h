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

// Location, session, activation and address fail-over, shared by the proxies.
class TServiceCore {
public:
    HRESULT SetLocation(const OLECHAR* ALocation);
    HRESULT GetLocation(BSTR* ALocation);
    int32_t SessionID() const { return FSessionID; }
    void SetSessionID(int32_t AValue) { FSessionID = AValue; }
    HRESULT SetActive(bool AActive);
    bool Active() const { return FActive; }
    HRESULT SetCallTimeout(int32_t AMilliseconds);
    // Runs ACall on the bound object; when an address does not answer
    // (connection refused, no such object) the next address of the location
    // is tried. Failures become HRESULTs.
    HRESULT Invoke(const std::function<void(CORBA::Object_ptr)>& ACall);

private:
    std::mutex FLock;
    QString FLocation;
    std::vector<CORBA::Object_var> FObjects;  // one per address, made on activation
    size_t FCurrent = 0;                      // the address that answered last
    std::atomic<int32_t> FSessionID{0};
    std::atomic<bool> FActive{false};
    int32_t FTimeout = 0;
};

template <class I, class... More>
class TServiceProxy : public ComObject<I, IServiceErrorInfo, More...> {
public:
    HRESULT QueryInterface(const IID& iid, void** object) override
    {
        if (object && iid == InterfaceID<IService>()) {
            *object = static_cast<IService*>(static_cast<I*>(this));
            this->AddRef();
            return S_OK;
        }
        return ComObject<I, IServiceErrorInfo, More...>::QueryInterface(iid, object);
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
    HRESULT GetLastErrorText(BSTR* AText) override;

protected:
    TServiceCore FCore;
};

class TSessionProviderProxy final : public TServiceProxy<ISessionProvider> {};

class TDataSetProviderProxy final : public TServiceProxy<IDataSetProvider> {
public:
    HRESULT GetMetadataText(const OLECHAR* AProviderName, BSTR* AXml) override;
    HRESULT GetMetadata(const OLECHAR* AProviderName, VARIANT* AResult) override;
};

class TTransactEngineProxy final : public TServiceProxy<ITransactEngine, ITransactEngineEx> {
public:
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

}  // namespace hostbridge
