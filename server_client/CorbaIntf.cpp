/*
 * Connects the client to three server objects, a session provider, a data set provider and a
 * transaction engine, through a component library loaded as COM-style classes, and wraps their
 * calls. A TCorbaIntf gets each object's location either directly or from the CORBA section of an
 * ini file, where a server list can fill in any location that is not given. Connect finds and
 * registers the library, creates and initialises the ORB object, applies SSL files when asked, and
 * then creates one proxy per location with both timeouts. The job and metadata methods check that
 * their proxy exists, run the call through Call, which counts calls in progress and serves events
 * while waiting, and turn each failed HRESULT into an EOleSysError through OleCheck.
 */
#include "server_client/CorbaIntf.h"

#include "common/ClientIniParams.h"
#include "common/ComObjects.h"
#include "common/Compression.h"
#include "platform/Exceptions.h"
#include "common/IniFile.h"
#include "platform/ComText.h"
#include "platform/KnownFolders.h"
#include "server_client/MainThreadCalls.h"
#include "server_client/ServerConfig.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

const QString TCorbaIntf::LibraryFileName = QStringLiteral("hostbridge.so");
const QString TCorbaIntf::DesignLibraryFolder = QStringLiteral("x:\\build\\client");

namespace {

const QString kSessionProvider = QStringLiteral("SessionProvider");
const QString kDataSetProvider = QStringLiteral("DataSetProvider");
const QString kTransactEngine = QStringLiteral("TransactEngine");

// Holds one [out] string of the library and frees it.
class TBstr {
public:
    ~TBstr() { SysFreeString(FValue); }
    BSTR* Out() { return &FValue; }
    // A null string reads as an empty QString.
    QString Text() const { return FValue ? QString::fromUtf16(FValue) : QString(); }

private:
    BSTR FValue = nullptr;
};

class TVariant {
public:
    TVariant() { VariantInit(&FValue); }
    ~TVariant() { VariantClear(&FValue); }
    VARIANT* Out() { return &FValue; }
    const VARIANT& Value() const { return FValue; }

private:
    VARIANT FValue;
};

// Handles 32-bit integers, booleans, strings and arrays of variants, converting array items
// recursively; any other type gives an invalid QVariant.
QVariant ToQVariant(const VARIANT& v)
{
    switch (v.vt) {
    case VT_I4:
        return v.lVal;
    case VT_BOOL:
        return v.boolVal != VARIANT_FALSE;
    case VT_BSTR:
        return v.bstrVal ? QString::fromUtf16(v.bstrVal) : QString();
    case VT_ARRAY | VT_VARIANT: {
        QVariantList list;
        if (v.parray)
            for (uint32_t i = 0; i < v.parray->cElements; ++i)
                list.append(ToQVariant(v.parray->pvData[i]));
        return list;
    }
    default:
        return QVariant();
    }
}

// The pointer is into AText's own buffer, so it is valid only while that QString lives unchanged.
const OLECHAR* Ole(const QString& AText)
{
    return reinterpret_cast<const OLECHAR*>(AText.utf16());
}

template <class T>
ComPtr<T> CreateObject(const CLSID& AClassID)
{
    // A created object that lacks interface T is reported as E_NOINTERFACE, never returned as
    // null.
    ComPtr<IUnknown> object = CreateComObjectEx(AClassID);
    ComPtr<T> result = object.As<T>();
    if (!result)
        throw EOleSysError(HResultMessage(E_NOINTERFACE), E_NOINTERFACE);
    return result;
}

} // namespace

template <class T>
T TCorbaIntf::Call(const std::function<T()>& ACall)
{
    // The guard raises FCallsInProgress for the length of the call and lowers it again even when
    // the call throws.
    struct TCount {
        std::atomic<int>& Calls;
        explicit TCount(std::atomic<int>& ACalls) : Calls(ACalls) { ++Calls; }
        ~TCount() { --Calls; }
    } count(FCallsInProgress);
    // T must be default-constructible; result keeps that value unless ACall returns.
    T result{};
    RunServingEvents([&] { result = ACall(); });
    return result;
}

template <class T>
ComPtr<T> TCorbaIntf::CreateProxy(const CLSID& AClassID, const QString& ALocation)
{
    ComPtr<T> proxy = CreateObject<T>(AClassID);
    // Location, activation and call timeout are set in that order, and any failure throws with the
    // proxy's own error text.
    OleCheck(proxy->SetLocation(Ole(ALocation)), proxy.Get());
    OleCheck(proxy->SetActive(VARIANT_TRUE), proxy.Get());
    OleCheck(proxy->SetCallTimeout(FStallTimeoutMs), proxy.Get());
    // The connect timeout is set only on proxies that also offer IServiceLimits.
    if (const ComPtr<IServiceLimits> limits = proxy.template As<IServiceLimits>())
        OleCheck(limits->SetConnectTimeout(FConnectTimeoutMs), proxy.Get());
    return proxy;
}

// Prefers the object's own last error text and falls back to the system message for the HRESULT.
// Unreachable and timeout errors are prefixed with the no-connection text and two carriage
// returns.
void OleCheck(HRESULT AResult, IUnknown* AObject)
{
    if (SUCCEEDED(AResult))
        return;
    QString text;
    if (AObject) {
        ComPtr<IServiceErrorInfo> info = ComPtr<IUnknown>(AObject).As<IServiceErrorInfo>();
        TBstr message;
        if (info && SUCCEEDED(info->GetLastErrorText(message.Out())))
            text = message.Text();
    }
    if (text.isEmpty())
        text = HResultMessage(AResult);
    if (AResult == HB_E_UNREACHABLE || AResult == HB_E_TIMEOUT)
        text = kNoServerConnection + QStringLiteral("\r\r") + text;
    throw EOleSysError(text, AResult);
}

// Each address in a semicolon list is trimmed and becomes one URL, and empty parts are skipped:
// "a; b" with name X gives "corbaloc:iiop:1.2@a/X;corbaloc:iiop:1.2@b/X".
QString TCorbaIntf::BuildLocation(const QString& AServers, const QString& AObjectName)
{
    QStringList urls;
    for (const QString& address : AServers.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        urls << QStringLiteral("corbaloc:iiop:1.2@") + address.trimmed() + QLatin1Char('/') + AObjectName;
    return urls.join(QLatin1Char(';'));
}

TCorbaIntf::TCorbaIntf(const QString& ASessionProviderLocation, const QString& ADataSetProviderLocation,
                       const QString& ATransactEngineLocation)
    : FSessionProviderLocation(ASessionProviderLocation), FDataSetProviderLocation(ADataSetProviderLocation),
      FTransactEngineLocation(ATransactEngineLocation)
{
}

TCorbaIntf::TCorbaIntf(const TMemIniFile* AIniFile)
{
    const QString section = QStringLiteral("CORBA");
    // All values come from the CORBA section through ServerConfigValue.
    const auto value = [&](const QString& key) { return ServerConfigValue(AIniFile, section, key); };
    FSessionProviderLocation = value(kSessionProvider);
    FDataSetProviderLocation = value(kDataSetProvider);
    FTransactEngineLocation = value(kTransactEngine);
    const QString servers = value(QStringLiteral("Server"));
    // A location given explicitly wins; the Server list only fills locations that are still empty.
    if (!servers.isEmpty()) {
        for (auto [location, name] : {std::pair{&FSessionProviderLocation, kSessionProvider},
                                      std::pair{&FDataSetProviderLocation, kDataSetProvider},
                                      std::pair{&FTransactEngineLocation, kTransactEngine}})
            if (location->isEmpty())
                *location = BuildLocation(servers, name);
    }
    // Any location still empty is an error whose message names the ini file, or the default ini
    // file when none is given.
    if (FSessionProviderLocation.isEmpty() || FDataSetProviderLocation.isEmpty() || FTransactEngineLocation.isEmpty())
        throw Exception(QStringLiteral("В ini-файле '%1' не найдены параметры соединения к серверу")
                            .arg(AIniFile ? AIniFile->FileName() : IniFileName()));
    // Only "true" in any letter case turns SSL on.
    FUseSSL = value(QStringLiteral("UseSSL")).toUpper() == QLatin1String("TRUE");
    FSSLCertificateProviderName = value(QStringLiteral("SSLProvider"));
    // Both limits fall back to their defaults when unset.
    FConnectTimeoutMs = ServerConfigLimitMs(AIniFile, section, QStringLiteral("ConnectTimeout"), DefaultConnectTimeout);
    FStallTimeoutMs = ServerConfigLimitMs(AIniFile, section, QStringLiteral("StallTimeout"), DefaultStallTimeout);
}

void TCorbaIntf::LocateLibrary()
{
    QString path;
    // A class the system can already find needs no registration.
    if (FindClassLibrary(CLSID_ORBProvider, path))
        return;
    // The program folder is tried first, then the fixed design folder, joined with a backslash; if
    // the library is in neither, this throws.
    path = QDir(ProgramFolder()).filePath(LibraryFileName);
    if (!QFileInfo::exists(path)) {
        path = DesignLibraryFolder + QLatin1Char('\\') + LibraryFileName;
        if (!QFileInfo::exists(path))
            throw Exception(QStringLiteral("Необходимая библиотека \"%1\" не найдена!").arg(LibraryFileName));
    }
    RegisterComLibrary(path);
}

void TCorbaIntf::Connect(const QString& AUserName, bool ACertMode)
{
    // The library must be registered before the ORB class can be created.
    LocateLibrary();
    const ComPtr<IORBProvider> orb = CreateObject<IORBProvider>(CLSID_ORBProvider);
    Put(FOrb, orb);
    OleCheck(orb->Init(1), orb.Get());
    // SSL files are fetched for the user only outside certificate mode, and only when the ini
    // enabled SSL.
    if (!ACertMode && FUseSSL) {
        ComPtr<ISSLCertificateProvider> provider =
            CreateComObjectByName(FSSLCertificateProviderName).As<ISSLCertificateProvider>();
        if (!provider)
            throw EOleSysError(HResultMessage(E_NOINTERFACE), E_NOINTERFACE);
        TBstr a, b, c, d;
        OleCheck(provider->GetCertificateFile(Ole(AUserName), a.Out()), provider.Get());
        OleCheck(provider->GetKeyFile(Ole(AUserName), b.Out()), provider.Get());
        OleCheck(provider->GetKeyPassword(c.Out()), provider.Get());
        OleCheck(provider->GetCAFile(Ole(AUserName), d.Out()), provider.Get());
        ComPtr<IORBSSLSettings> ssl = orb.As<IORBSSLSettings>();
        if (!ssl)
            throw EOleSysError(HResultMessage(E_NOINTERFACE), E_NOINTERFACE);
        OleCheck(ssl->SetUseSSL(VARIANT_TRUE), ssl.Get());
        // The provider's results are reordered to match the setter calls: CA file, certificate,
        // key, then password.
        const QString values[] = {d.Text(), a.Text(), b.Text(), c.Text()};
        OleCheck(ssl->SetCAFile(Ole(values[0])), ssl.Get());
        OleCheck(ssl->SetCertificateFile(Ole(values[1])), ssl.Get());
        OleCheck(ssl->SetKeyFile(Ole(values[2])), ssl.Get());
        OleCheck(ssl->SetKeyPassword(Ole(values[3])), ssl.Get());
    }
    // Every proxy gets both limits: a call without one would wait for a
    // frozen server for ever.
    Put(FDataSetProvider, CreateProxy<IDataSetProvider>(CLSID_DataSetProvider, FDataSetProviderLocation));
    Put(FTransactEngine, CreateProxy<ITransactEngine>(CLSID_TransactEngine, FTransactEngineLocation));
    Put(FSessionProvider, {});
    Put(FSessionProvider, CreateProxy<ISessionProvider>(CLSID_SessionProvider, FSessionProviderLocation));
}

void TCorbaIntf::SetSessionID(int64_t ASessionID)
{
    // Only the low 32 bits are kept, read as signed: 0x100000005 gives 5, and 0xFFFFFFFF gives -1.
    const auto id = int32_t(uint32_t(uint64_t(ASessionID) & 0xFFFFFFFFu));
    // Proxies that are absent are skipped, so this is harmless before Connect or after a partial
    // one.
    if (const auto proxy = Get(FSessionProvider))
        OleCheck(proxy->SetSessionID(id), proxy.Get());
    if (const auto proxy = Get(FTransactEngine))
        OleCheck(proxy->SetSessionID(id), proxy.Get());
    if (const auto proxy = Get(FDataSetProvider))
        OleCheck(proxy->SetSessionID(id), proxy.Get());
}

void TCorbaIntf::Disconnect()
{
    // The session ID is cleared while the proxies are still held, since SetSessionID only reaches
    // existing ones; the ORB is released last.
    SetSessionID(0);
    Put(FDataSetProvider, {});
    Put(FTransactEngine, {});
    Put(FSessionProvider, {});
    Put(FOrb, {});
}

void TCorbaIntf::PrepareLogout()
{
    // The logout keeps the call limit too.
    if (const auto engine = Get(FTransactEngine))
        OleCheck(engine->SetCallTimeout(FStallTimeoutMs), engine.Get());
}

namespace {
// Operations other than Connect need the proxies.
template <class T>
ComPtr<T> Need(ComPtr<T> AProxy)
{
    // A missing proxy throws the no-connection message with HB_E_NOT_ACTIVE.
    if (!AProxy)
        throw EOleSysError(QStringLiteral("Нет соединения с сервером"), HB_E_NOT_ACTIVE);
    return AProxy;
}
} // namespace

ComPtr<ITransactEngineEx> TCorbaIntf::TransactEngineEx()
{
    // Throws if there is no engine, or if the engine lacks the extended interface.
    ComPtr<ITransactEngineEx> ex = Need(Get(FTransactEngine)).As<ITransactEngineEx>();
    if (!ex)
        throw Exception(QStringLiteral("Ошибка получения интерфейса ITransactEngineEx"));
    return ex;
}

QString TCorbaIntf::ReplyText(QByteArray AReply)
{
    // A reply is decompressed only when marked as compressed, then read as UTF-8.
    DecompressIfMarked(AReply);
    return QString::fromUtf8(AReply);
}

namespace {
// Copies a reply buffer of the library and frees it in every case.
QByteArray TakeReply(uint8_t* AReply, int32_t ALength)
{
    QByteArray data;
    if (AReply && ALength > 0)
        data = QByteArray(reinterpret_cast<const char*>(AReply), ALength);
    CoTaskMemFree(AReply);
    return data;
}
} // namespace

QByteArray TCorbaIntf::ProcessJobUtf8(const QByteArray& ATask, bool ACompress)
{
    QByteArray request = ATask;
    // Compression is requested only when ACompress is set, and CompressIfLarge decides whether the
    // request is large enough.
    if (ACompress)
        CompressIfLarge(request);
    ComPtr<ITransactEngineEx> ex = TransactEngineEx();
    QByteArray answer = Call<QByteArray>([&] {
        int32_t length = 0;
        uint8_t* reply = nullptr;
        const HRESULT hr = ex->ProcessJob(int32_t(request.size()),
                                          reinterpret_cast<const uint8_t*>(request.constData()), &length, &reply);
        // The reply is taken before OleCheck, so the library's buffer is freed even when the call
        // failed and OleCheck throws.
        QByteArray data = TakeReply(reply, length);
        OleCheck(hr, ex.Get());
        return data;
    });
    // Returns bytes, not text, unlike FetchJob.
    DecompressIfMarked(answer);
    return answer;
}

QString TCorbaIntf::FetchJob(int32_t AJob_ID)
{
    ComPtr<ITransactEngineEx> ex = TransactEngineEx();
    return ReplyText(Call<QByteArray>([&] {
        int32_t length = 0;
        uint8_t* reply = nullptr;
        // As in ProcessJobUtf8, the buffer is taken before the result is checked.
        const HRESULT hr = ex->FetchJob(AJob_ID, &length, &reply);
        QByteArray data = TakeReply(reply, length);
        OleCheck(hr, ex.Get());
        return data;
    }));
}

int32_t TCorbaIntf::StartJob(const QString& ATask)
{
    const ComPtr<ITransactEngine> engine = Need(Get(FTransactEngine));
    return Call<int32_t>([&] {
        int32_t job = 0;
        // The engine assigns the job number returned here.
        OleCheck(engine->StartJob(Ole(ATask), &job), engine.Get());
        return job;
    });
}

bool TCorbaIntf::CancelJob(int32_t AJob_ID)
{
    const ComPtr<ITransactEngine> engine = Need(Get(FTransactEngine));
    return Call<bool>([&] {
        VARIANT_BOOL result = VARIANT_FALSE;
        OleCheck(engine->CancelJob(AJob_ID, &result), engine.Get());
        // Any value other than VARIANT_FALSE counts as true.
        return result != VARIANT_FALSE;
    });
}

QVariant TCorbaIntf::GetJobStatus(int32_t AJob_ID)
{
    const ComPtr<ITransactEngine> engine = Need(Get(FTransactEngine));
    return Call<QVariant>([&] {
        TVariant status;
        // The TVariant clears the library's VARIANT when the lambda returns, after ToQVariant has
        // copied it.
        OleCheck(engine->GetJobStatus(AJob_ID, status.Out()), engine.Get());
        return ToQVariant(status.Value());
    });
}

QVariant TCorbaIntf::GetMetadata(const QString& AProviderName)
{
    const ComPtr<IDataSetProvider> provider = Need(Get(FDataSetProvider));
    return Call<QVariant>([&] {
        TVariant metadata;
        // The provider name selects which metadata comes back, converted as in ToQVariant.
        OleCheck(provider->GetMetadata(Ole(AProviderName), metadata.Out()), provider.Get());
        return ToQVariant(metadata.Value());
    });
}
