/*
 * Implements COM-style proxies that forward each operation to a CORBA server object through
 * TServiceCore::Invoke. SetActive turns the location string into a list of addresses, and Invoke
 * tries them in turn: it locates each address before calling it and moves on only when a failure
 * surely did not reach a server. Every failure is recorded per thread by Fail or FailFromException
 * and can be read back through GetLastErrorText. TORBProvider edits the shared SSL settings, which
 * shape URLs at each activation and the ORB's files when it starts. SetLocation, then
 * SetActive(true), must come before any call.
 */
#include "server_client/hostbridge/Proxies.h"

#include "server_client/hostbridge/Orb.h"

#include "Hostbridge.hh"

#include <omniORB4/omniORB.h>

#include <QStringList>

#include <chrono>
#include <deque>
#include <stdexcept>

namespace hostbridge {
namespace {

// There is one text per thread, shared by all objects. GetLastErrorText on any proxy returns the
// calling thread's latest failure, and a later failure on that thread overwrites it.
thread_local QString gLastError;

// Names the system exception and its minor code. omniORB's symbolic minor name is preferred, and
// the minor number is printed only when no name is known.
QString CorbaText(const CORBA::SystemException& e)
{
    const char* minor = e.NP_minorString();
    return QStringLiteral("CORBA %1 (%2)")
        .arg(QString::fromLatin1(e._name()), minor ? QString::fromLatin1(minor) : QString::number(e.minor()));
}

// A failure of the address itself (refused, gone, silent, no such object):
// with completion status "no" the request never reached a server.
bool IsAddressFailure(const CORBA::SystemException& e)
{
    // Only these four kinds count. Any other system exception is reported as it stands rather than
    // making Invoke try another address.
    return dynamic_cast<const CORBA::TRANSIENT*>(&e) || dynamic_cast<const CORBA::OBJECT_NOT_EXIST*>(&e) ||
           dynamic_cast<const CORBA::COMM_FAILURE*>(&e) || dynamic_cast<const CORBA::TIMEOUT*>(&e);
}

// Uses the steady clock, so the recheck interval in Invoke is not affected by wall-clock changes.
// The value only means something as a difference.
int64_t NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Gives milliseconds as a decimal count of seconds for messages, e.g. 2500 gives "2.5" and 0 gives
// "0".
QString Seconds(int32_t AMilliseconds)
{
    return QString::number(AMilliseconds / 1000.0);
}

// "host:port" of a corbaloc URL, for messages.
QString ServerOf(const QString& AUrl)
{
    // Takes the text before the first slash, e.g. "corbaloc:iiop:1.2@host:2809/Obj" gives
    // "corbaloc:iiop:1.2@host:2809", and the part after the last "@" is "host:2809".
    QString head = AUrl.section(QLatin1Char('/'), 0, 0);
    const int at = head.lastIndexOf(QLatin1Char('@'));
    if (at >= 0)
        return head.mid(at + 1);
    // Without a version part, "corbaloc:iiop:host:2809" loses its 9-character prefix to become
    // "iiop:host:2809", and cutting up to the first colon leaves "host:2809".
    if (head.startsWith(QLatin1String("corbaloc:"), Qt::CaseInsensitive)) {
        head = head.mid(9);
        return head.mid(head.indexOf(QLatin1Char(':')) + 1);
    }
    // Any other form is shown as the whole URL.
    return AUrl;
}

// Why an address did not serve, naming it.
QString AddressFailure(const QString& AServer, const CORBA::SystemException& e, int32_t ALimit)
{
    // ALimit is the limit of the step that failed: Locate passes the connect limit, and Invoke
    // passes the call limit after a call.
    if (dynamic_cast<const CORBA::TIMEOUT*>(&e))
        return QStringLiteral("%1: no answer within %2 s").arg(AServer, Seconds(ALimit));
    if (dynamic_cast<const CORBA::OBJECT_NOT_EXIST*>(&e))
        return QStringLiteral("%1: no such object").arg(AServer);
    if (dynamic_cast<const CORBA::TRANSIENT*>(&e))
        return QStringLiteral("%1: cannot connect (%2)").arg(AServer, CorbaText(e));
    if (dynamic_cast<const CORBA::COMM_FAILURE*>(&e))
        return QStringLiteral("%1: connection lost (%2)").arg(AServer, CorbaText(e));
    // Any other system exception falls back to its bare CORBA name and minor code.
    return QStringLiteral("%1: %2").arg(AServer, CorbaText(e));
}

// Allocates a sequence of ALength bytes and copies the request into it; the caller owns the
// result, as the Bytes_var in ProcessJob does. A zero length never reads AData, which may then be
// null.
Ostrel::Bytes* NewBytes(int32_t ALength, const uint8_t* AData)
{
    auto* b = new Ostrel::Bytes;
    b->length(CORBA::ULong(ALength));
    if (ALength > 0)
        std::memcpy(b->get_buffer(), AData, size_t(ALength));
    return b;
}

// Copies a reply into a task-allocator buffer that the caller frees with CoTaskMemFree, and sets
// the outputs only on success. An empty reply still asks CoTaskMemAlloc for 0 bytes, and a null
// answer to that is also reported as E_OUTOFMEMORY.
HRESULT ReplyBuffer(const Ostrel::Bytes& AData, int32_t* AReplyLength, uint8_t** AReply)
{
    const CORBA::ULong n = AData.length();
    auto* buffer = static_cast<uint8_t*>(CoTaskMemAlloc(n));
    if (!buffer)
        return E_OUTOFMEMORY;
    if (n)
        std::memcpy(buffer, AData.get_buffer(), n);
    *AReply = buffer;
    *AReplyLength = int32_t(n);
    return S_OK;
}

// Unchecked narrowing sends no request to confirm the type, so no remote round trip happens before
// the operation itself.
template <class T>
typename T::_ptr_type Narrow(CORBA::Object_ptr AObject)
{
    return T::_unchecked_narrow(AObject);
}

void SetVariantInt(VARIANT& v, int32_t AValue)
{
    v.vt = VT_I4;
    v.lVal = AValue;
}

// Server text arrives as UTF-8 and is stored as a newly allocated BSTR held by the variant.
void SetVariantText(VARIANT& v, const char* AText)
{
    v.vt = VT_BSTR;
    v.bstrVal = ToBstr(QString::fromUtf8(AText));
}

} // namespace

// Records the text for the calling thread and passes the code through, so callers can write
// "return Fail(code, text)".
HRESULT Fail(HRESULT AResult, const QString& AText)
{
    gLastError = AText;
    return AResult;
}

// Must run inside a catch block, because the bare throw rethrows the exception being handled. The
// catch order matters: TRANSIENT and TIMEOUT come before SystemException, which comes before
// CORBA::Exception, and bad_alloc comes before std::exception.
HRESULT FailFromException()
{
    try {
        throw;
    } catch (const Ostrel::ServerError& e) {
        // A negative server code is already an HRESULT failure value and passes through, e.g.
        // -2147467259 becomes 0x80004005. A zero or positive code becomes HB_E_SERVER_ERROR.
        return Fail(e.code < 0 ? HRESULT(e.code) : HB_E_SERVER_ERROR, QString::fromUtf8(e.message.in()));
    } catch (const CORBA::TRANSIENT& e) {
        return Fail(HB_E_UNREACHABLE, CorbaText(e));
    } catch (const CORBA::TIMEOUT& e) {
        return Fail(HB_E_TIMEOUT, CorbaText(e));
    } catch (const CORBA::SystemException& e) {
        return Fail(HB_E_CORBA, CorbaText(e));
    } catch (const CORBA::Exception& e) {
        return Fail(HB_E_CORBA, QStringLiteral("CORBA %1").arg(QString::fromLatin1(e._name())));
    } catch (const std::bad_alloc&) {
        return Fail(E_OUTOFMEMORY, QStringLiteral("Out of memory"));
    } catch (const std::exception& e) {
        return Fail(E_FAIL, QString::fromUtf8(e.what()));
    } catch (...) {
        return Fail(E_FAIL, QStringLiteral("Unknown failure"));
    }
}

// A null pointer gives an empty string rather than a failure, so SetLocation(nullptr), for
// example, clears the location.
QString FromOle(const OLECHAR* AText)
{
    return AText ? QString::fromUtf16(AText) : QString();
}

// Copies by length rather than up to a NUL, so embedded NULs are kept.
BSTR ToBstr(const QString& AText)
{
    return SysAllocStringLen(reinterpret_cast<const char16_t*>(AText.utf16()), size_t(AText.size()));
}

// --- TServiceCore ---------------------------------------------------------

HRESULT TServiceCore::SetLocation(const OLECHAR* ALocation)
{
    // Only stores the text. It takes effect at the next SetActive(true), and an active proxy keeps
    // the addresses it was activated with until then.
    std::lock_guard lock(FLock);
    FLocation = FromOle(ALocation);
    return S_OK;
}

HRESULT TServiceCore::GetLocation(BSTR* ALocation)
{
    if (!ALocation)
        return E_POINTER;
    std::lock_guard lock(FLock);
    *ALocation = ToBstr(FLocation);
    return *ALocation ? S_OK : E_OUTOFMEMORY;
}

// Each call first drops the old addresses and deactivates. A failed activation therefore leaves
// the proxy inactive, not on its previous addresses.
HRESULT TServiceCore::SetActive(bool AActive)
{
    try {
        std::lock_guard lock(FLock);
        FAddresses.reset();
        FCurrent = 0;
        FActive = false;
        if (!AActive)
            return S_OK;
        // The SSL choice is read at activation, so SetUseSSL must come before SetActive to change
        // this proxy's URLs.
        const bool ssl = SSLSettings().UseSSL;
        auto addresses = std::make_shared<TAddresses>();
        // Empty pieces are skipped, e.g. "a;;b;" gives two addresses. Each piece is trimmed, and
        // with SSL "corbaloc:iiop:h:2809/O" becomes "corbaloc:ssliop:h:2809/O" by replacing the
        // 14-character prefix; other forms stay as given.
        for (QString url : FLocation.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            url = url.trimmed();
            // With SSL the same address is reached through the SSL transport.
            if (ssl && url.startsWith(QLatin1String("corbaloc:iiop:"), Qt::CaseInsensitive))
                url = QStringLiteral("corbaloc:ssliop:") + url.mid(14);
            const QByteArray text = url.toUtf8();
            // Two references, since a time limit belongs to a reference.
            auto address = std::make_shared<TAddress>();
            address->Server = ServerOf(url);
            // TheOrb starts the process's ORB here if it is not running yet, so SSL files set
            // after the first activation no longer reach it. Locator carries the connect limit and
            // serves only the existence check, while Target carries the call limit and is narrowed
            // by FNarrow to the proxy's server interface.
            address->Locator = TheOrb()->string_to_object(text.constData());
            CORBA::Object_var target = TheOrb()->string_to_object(text.constData());
            address->Target = FNarrow(target.in());
            // Limits are applied as each address is built, and SetCallTimeout and
            // SetConnectTimeout later reapply them to every address.
            ApplyLimits(*address);
            addresses->push_back(address);
        }
        // A location with no non-empty piece fails here, which also leaves FActive false.
        if (addresses->empty())
            return Fail(HB_E_NOT_ACTIVE, QStringLiteral("No server object location given"));
        // The list is published only when complete. Invoke holds its own shared_ptr, so a call in
        // progress keeps its list alive across a reactivation.
        FAddresses = addresses;
        FActive = true;
        return S_OK;
    } catch (...) {
        return FailFromException();
    }
}

// The caller holds FLock. A limit of 0 passes to omniORB as no limit, which matches the
// interface's meaning of 0.
void TServiceCore::ApplyLimits(TAddress& AAddress) const
{
    omniORB::setClientCallTimeout(AAddress.Locator.in(), CORBA::ULong(FConnectTimeout));
    omniORB::setClientCallTimeout(AAddress.Target.in(), CORBA::ULong(FTimeout));
}

HRESULT TServiceCore::SetCallTimeout(int32_t AMilliseconds)
{
    std::lock_guard lock(FLock);
    // Negative values become 0, i.e. unlimited, so -5 waits as long as it takes.
    FTimeout = AMilliseconds < 0 ? 0 : AMilliseconds;
    if (FAddresses)
        for (const auto& address : *FAddresses)
            ApplyLimits(*address);
    return S_OK;
}

HRESULT TServiceCore::SetConnectTimeout(int32_t AMilliseconds)
{
    std::lock_guard lock(FLock);
    FConnectTimeout = AMilliseconds < 0 ? 0 : AMilliseconds;
    if (FAddresses)
        for (const auto& address : *FAddresses)
            ApplyLimits(*address);
    return S_OK;
}

int32_t TServiceCore::ConnectTimeout()
{
    std::lock_guard lock(FLock);
    return FConnectTimeout;
}

// Asks through the Locator reference whether the object exists, so the connect limit, not the call
// limit, bounds the check. Success marks the address located and stamps its answer time; any
// failure leaves it unlocated and fills AReason.
bool TServiceCore::Locate(TAddress& AAddress, int32_t AConnectTimeout, QString& AReason)
{
    AAddress.Located = false;
    // Makes at most two attempts, and the second comes only after a COMM_FAILURE on the first.
    for (int attempt = 0;; ++attempt) {
        try {
            // A true answer means a server was reached but has no such object, which still counts
            // as a failure of this address.
            if (AAddress.Locator->_non_existent()) {
                AReason = QStringLiteral("%1: no such object").arg(AAddress.Server);
                return false;
            }
            AAddress.Located = true;
            AAddress.LastAnswerMs = NowMs();
            return true;
        } catch (const CORBA::COMM_FAILURE& e) {
            // A connection that the server closed meanwhile: once more, on a new one.
            if (attempt == 0)
                continue;
            AReason = AddressFailure(AAddress.Server, e, AConnectTimeout);
        } catch (const CORBA::SystemException& e) {
            AReason = AddressFailure(AAddress.Server, e, AConnectTimeout);
        }
        return false;
    }
}

// Copies the addresses, the preferred index and both limits under the lock, then works without it.
// A slow call therefore does not hold FLock against other calls or setters.
HRESULT TServiceCore::Invoke(const std::function<void(CORBA::Object_ptr)>& ACall)
{
    std::shared_ptr<const TAddresses> addresses;
    size_t first = 0;
    int32_t timeout = 0;
    int32_t connectTimeout = 0;
    {
        std::lock_guard lock(FLock);
        if (!FActive || !FAddresses)
            return Fail(HB_E_NOT_ACTIVE, QStringLiteral("The server object proxy is not active"));
        addresses = FAddresses;
        first = FCurrent;
        timeout = FTimeout;
        connectTimeout = FConnectTimeout;
    }
    const size_t n = addresses->size();
    std::deque<size_t> order;
    // The try order starts at the address that last served, e.g. with 3 addresses and FCurrent 2
    // the order is 2, 0, 1.
    for (size_t k = 0; k < n; ++k)
        order.push_back((first + k) % n);
    bool again = false;
    QStringList failures;
    while (!order.empty()) {
        const size_t i = order.front();
        order.pop_front();
        TAddress& address = *(*addresses)[i];
        // An address is checked first when it was never located, has lost its located mark, or its
        // last answer is at least HB_RECHECK_AFTER_MS old.
        if (!address.Located || NowMs() - address.LastAnswerMs >= HB_RECHECK_AFTER_MS) {
            QString reason;
            // An address that fails the check is noted and skipped, and it is not retried in this
            // order.
            if (!Locate(address, connectTimeout, reason)) {
                failures << reason;
                continue;
            }
        }
        try {
            ACall(address.Target.in());
            // A reply refreshes the answer time, so calls less than HB_RECHECK_AFTER_MS apart skip
            // the check.
            address.LastAnswerMs = NowMs();
            // Another address that served becomes the start for later calls, unless a reactivation
            // has replaced the list in the meantime.
            if (i != first) {
                std::lock_guard lock(FLock);
                if (FAddresses == addresses)
                    FCurrent = i;
            }
            return S_OK;
        } catch (const CORBA::SystemException& e) {
            // Only a failure that surely did not reach a server is retried, so a request is not
            // resent when the server may have acted on it.
            if (e.completed() == CORBA::COMPLETED_NO && IsAddressFailure(e)) {
                // Not delivered: the whole list once more, this address last.
                address.Located = false;
                failures << AddressFailure(address.Server, e, timeout);
                // The reordering happens once per Invoke: with 3 addresses and a failure at 0, the
                // order becomes 1, 2, 0. A second undelivered failure just moves on in the current
                // order, so the loop ends.
                if (!again) {
                    again = true;
                    order.clear();
                    for (size_t k = 1; k <= n; ++k)
                        order.push_back((i + k) % n);
                }
                continue;
            }
            // A timeout that may have reached the server is reported with the call limit and is
            // not retried.
            if (dynamic_cast<const CORBA::TIMEOUT*>(&e))
                return Fail(HB_E_TIMEOUT,
                            QStringLiteral("No reply from %1 within %2 s").arg(address.Server, Seconds(timeout)));
            return FailFromException();
        } catch (...) {
            return FailFromException();
        }
    }
    // This is reached only when every attempt failed at an address, e.g. "No server answers:
    // h1:2809: cannot connect (...); h2:2809: no such object".
    return Fail(HB_E_UNREACHABLE, QStringLiteral("No server answers: ") + failures.join(QStringLiteral("; ")));
}

// --- TServiceProxy ----------------------------------------------------------

template <class I, class... More>
HRESULT TServiceProxy<I, More...>::Ping()
{
    // The session is read once, before Invoke, so a retry on another address sends the same ID.
    const CORBA::Long session = FCore.SessionID();
    return FCore.Invoke([&](CORBA::Object_ptr o) {
        Ostrel::Service_var s = Narrow<Ostrel::Service>(o);
        s->ping(session);
    });
}

// Reads the thread's text, whichever object set it. No successful call clears it, so the text only
// means something right after a failed call.
template <class I, class... More>
HRESULT TServiceProxy<I, More...>::GetLastErrorText(BSTR* AText)
{
    if (!AText)
        return E_POINTER;
    *AText = ToBstr(gLastError);
    return *AText ? S_OK : E_OUTOFMEMORY;
}

// Explicit instantiations, since the template's members are defined only in this file, with one
// for each proxy base.
template class TServiceProxy<ISessionProvider>;
template class TServiceProxy<IDataSetProvider>;
template class TServiceProxy<ITransactEngine, ITransactEngineEx>;

// --- The proxies' interfaces -----------------------------------------------------

namespace {
// Returns the narrowed reference as a plain object pointer, so a single function type serves as
// the narrowing function each proxy passes to its base.
template <class T>
CORBA::Object_ptr NarrowTo(CORBA::Object_ptr AObject)
{
    return T::_unchecked_narrow(AObject);
}
} // namespace

TSessionProviderProxy::TSessionProviderProxy() : TServiceProxy(&NarrowTo<Ostrel::SessionProvider>) {}
TDataSetProviderProxy::TDataSetProviderProxy() : TServiceProxy(&NarrowTo<Ostrel::DataSetProvider>) {}
TTransactEngineProxy::TTransactEngineProxy() : TServiceProxy(&NarrowTo<Ostrel::TransactEngine>) {}

// --- TDataSetProviderProxy ----------------------------------------------------

HRESULT TDataSetProviderProxy::GetMetadataText(const OLECHAR* AProviderName, BSTR* AXml)
{
    if (!AXml)
        return E_POINTER;
    *AXml = nullptr;
    // The name is converted to UTF-8 once, outside the call, so a retry on another address sends
    // the same bytes.
    const QByteArray name = FromOle(AProviderName).toUtf8();
    const CORBA::Long session = FCore.SessionID();
    return FCore.Invoke([&](CORBA::Object_ptr o) {
        CORBA::String_var xml = Narrow<Ostrel::DataSetProvider>(o)->get_metadata(session, name.constData());
        *AXml = ToBstr(QString::fromUtf8(xml.in()));
    });
}

HRESULT TDataSetProviderProxy::GetMetadata(const OLECHAR* AProviderName, VARIANT* AResult)
{
    if (!AResult)
        return E_POINTER;
    // The variant is reset first, so a failure leaves it VT_EMPTY. On success it takes over the
    // BSTR without copying it.
    VariantInit(AResult);
    BSTR xml = nullptr;
    const HRESULT hr = GetMetadataText(AProviderName, &xml);
    if (SUCCEEDED(hr)) {
        AResult->vt = VT_BSTR;
        AResult->bstrVal = xml;
    }
    return hr;
}

// --- TTransactEngineProxy -------------------------------------------------------

HRESULT TTransactEngineProxy::ProcessJob(const OLECHAR* ATask, BSTR* AResult)
{
    if (!AResult)
        return E_POINTER;
    *AResult = nullptr;
    // The text overload encodes the task as UTF-8 and goes through the byte overload, then decodes
    // the reply bytes as UTF-8.
    const QByteArray request = FromOle(ATask).toUtf8();
    int32_t length = 0;
    uint8_t* reply = nullptr;
    const HRESULT hr =
        ProcessJob(int32_t(request.size()), reinterpret_cast<const uint8_t*>(request.constData()), &length, &reply);
    if (SUCCEEDED(hr))
        *AResult = ToBstr(QString::fromUtf8(reinterpret_cast<const char*>(reply), length));
    // The buffer is freed on both paths; after a failure reply is still null, which CoTaskMemFree
    // accepts.
    CoTaskMemFree(reply);
    return hr;
}

HRESULT TTransactEngineProxy::StartJob(const OLECHAR* ATask, int32_t* AJob_ID)
{
    if (!AJob_ID)
        return E_POINTER;
    const QByteArray task = FromOle(ATask).toUtf8();
    const CORBA::Long session = FCore.SessionID();
    return FCore.Invoke([&](CORBA::Object_ptr o) {
        *AJob_ID = Narrow<Ostrel::TransactEngine>(o)->start_job(session, task.constData());
    });
}

HRESULT TTransactEngineProxy::FetchJob(int32_t AJob_ID, BSTR* AResult)
{
    if (!AResult)
        return E_POINTER;
    *AResult = nullptr;
    int32_t length = 0;
    uint8_t* reply = nullptr;
    const HRESULT hr = FetchJob(AJob_ID, &length, &reply);
    if (SUCCEEDED(hr))
        *AResult = ToBstr(QString::fromUtf8(reinterpret_cast<const char*>(reply), length));
    CoTaskMemFree(reply);
    return hr;
}

HRESULT TTransactEngineProxy::GetJobStatus(int32_t AJob_ID, VARIANT* AStatus)
{
    if (!AStatus)
        return E_POINTER;
    VariantInit(AStatus);
    const CORBA::Long session = FCore.SessionID();
    Ostrel::JobStatus_var status;
    const HRESULT hr = FCore.Invoke(
        [&](CORBA::Object_ptr o) { status = Narrow<Ostrel::TransactEngine>(o)->get_job_status(session, AJob_ID); });
    // After a failure the variant stays VT_EMPTY.
    if (FAILED(hr))
        return hr;
    // The six slots follow the interface's order: amount, completion and name, first global, then
    // local.
    SAFEARRAY* a = SafeArrayCreateVariants(6);
    if (!a)
        return E_OUTOFMEMORY;
    SetVariantInt(a->pvData[0], status->global_work_amount);
    SetVariantInt(a->pvData[1], status->global_completion_status);
    SetVariantText(a->pvData[2], status->global_task_name.in());
    SetVariantInt(a->pvData[3], status->local_work_amount);
    SetVariantInt(a->pvData[4], status->local_completion_status);
    SetVariantText(a->pvData[5], status->local_task_name.in());
    AStatus->vt = VT_ARRAY | VT_VARIANT;
    AStatus->parray = a;
    return S_OK;
}

HRESULT TTransactEngineProxy::CancelJob(int32_t AJob_ID, VARIANT_BOOL* AResult)
{
    if (!AResult)
        return E_POINTER;
    const CORBA::Long session = FCore.SessionID();
    return FCore.Invoke([&](CORBA::Object_ptr o) {
        *AResult = Narrow<Ostrel::TransactEngine>(o)->cancel_job(session, AJob_ID) ? VARIANT_TRUE : VARIANT_FALSE;
    });
}

HRESULT TTransactEngineProxy::ProcessJob(int32_t ARequestLength, const uint8_t* ARequest, int32_t* AReplyLength,
                                         uint8_t** AReply)
{
    // A negative length is rejected, as is a null request with a positive length. A zero length
    // may come with a null pointer and sends an empty sequence.
    if (!AReplyLength || !AReply || (ARequestLength > 0 && !ARequest) || ARequestLength < 0)
        return E_POINTER;
    *AReply = nullptr;
    *AReplyLength = 0;
    const CORBA::Long session = FCore.SessionID();
    HRESULT result = S_OK;
    // result carries a buffer failure out of the lambda, since Invoke's HRESULT reflects only the
    // exceptions raised.
    const HRESULT hr = FCore.Invoke([&](CORBA::Object_ptr o) {
        // The request is built inside the call, so each attempt on another address gets its own
        // sequence.
        Ostrel::Bytes_var request = NewBytes(ARequestLength, ARequest);
        Ostrel::Bytes_var reply = Narrow<Ostrel::TransactEngine>(o)->process_job(session, request.in());
        result = ReplyBuffer(reply.in(), AReplyLength, AReply);
    });
    return FAILED(hr) ? hr : result;
}

HRESULT TTransactEngineProxy::FetchJob(int32_t AJob_ID, int32_t* AReplyLength, uint8_t** AReply)
{
    if (!AReplyLength || !AReply)
        return E_POINTER;
    *AReply = nullptr;
    *AReplyLength = 0;
    const CORBA::Long session = FCore.SessionID();
    HRESULT result = S_OK;
    const HRESULT hr = FCore.Invoke([&](CORBA::Object_ptr o) {
        Ostrel::Bytes_var reply = Narrow<Ostrel::TransactEngine>(o)->fetch_job(session, AJob_ID);
        result = ReplyBuffer(reply.in(), AReplyLength, AReply);
    });
    return FAILED(hr) ? hr : result;
}

// --- TORBProvider ------------------------------------------------------------------

HRESULT TORBProvider::GetInitialized(VARIANT_BOOL* AValue)
{
    // Reports whether Init has set a mode, not whether the ORB has started; the ORB starts at the
    // first activation.
    if (!AValue)
        return E_POINTER;
    *AValue = OrbInitialized() ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT TORBProvider::Init(int32_t AMode)
{
    // Only mode 1 is accepted. Any other value fails with E_INVALIDARG and leaves the mode and the
    // SSL settings unchanged.
    if (AMode != 1)
        return Fail(E_INVALIDARG, QStringLiteral("Unknown ORB mode %1").arg(AMode));
    SetOrbMode(AMode);
    // A new connection starts without SSL; it switches SSL on when it needs it.
    TSSLSettings s = SSLSettings();
    // Only UseSSL is cleared, and file paths and password set before are kept.
    s.UseSSL = false;
    SetSSLSettings(s);
    return S_OK;
}

HRESULT TORBProvider::GetUseSSL(VARIANT_BOOL* AValue)
{
    if (!AValue)
        return E_POINTER;
    *AValue = SSLSettings().UseSSL ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

namespace {
// Copies the settings, applies one change and stores them all back. A running ORB keeps the files
// it started with, but UseSSL still decides the URL form at each SetActive.
HRESULT ChangeSSL(const std::function<void(TSSLSettings&)>& AChange)
{
    TSSLSettings s = SSLSettings();
    AChange(s);
    SetSSLSettings(s);
    return S_OK;
}
} // namespace

HRESULT TORBProvider::SetUseSSL(VARIANT_BOOL AValue)
{
    // Any non-zero value counts as true, not only VARIANT_TRUE.
    return ChangeSSL([&](TSSLSettings& s) { s.UseSSL = AValue != VARIANT_FALSE; });
}

HRESULT TORBProvider::SetCAFile(const OLECHAR* APath)
{
    // A null or empty path clears the setting, and the ORB then starts with no CA file.
    return ChangeSSL([&](TSSLSettings& s) { s.CAFile = FromOle(APath).toStdString(); });
}

HRESULT TORBProvider::SetCertificateFile(const OLECHAR* APath)
{
    return ChangeSSL([&](TSSLSettings& s) { s.CertificateFile = FromOle(APath).toStdString(); });
}

// When the certificate and key files are both set and differ, the ORB start joins them into one
// temporary file; with only one given, that file is used alone.
HRESULT TORBProvider::SetKeyFile(const OLECHAR* APath)
{
    return ChangeSSL([&](TSSLSettings& s) { s.KeyFile = FromOle(APath).toStdString(); });
}

HRESULT TORBProvider::SetKeyPassword(const OLECHAR* APassword)
{
    // An empty password reaches the ORB as none at all.
    return ChangeSSL([&](TSSLSettings& s) { s.KeyPassword = FromOle(APassword).toStdString(); });
}

} // namespace hostbridge
