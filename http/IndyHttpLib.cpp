/*
 * Runs HTTP exchanges over libcurl through a pool of connection objects, each wrapping one
 * reusable easy handle. TfxIndyHttpLib::DoRequest takes the newest idle entry, or appends one, and
 * marks it busy under the lock. The entry then resets its handle, applies proxy and cookies, runs
 * CurlExchange, and turns transport failures and statuses of 400 or more into exceptions. The busy
 * flag is cleared on every exit, so the entry can be taken again. SameError maps those exceptions
 * onto the interface's error classes by socket number and exception type.
 */
#include "http/IndyHttpLib.h"

#include "http/CurlExchange.h"
#include "http/HttpErrors.h"
#include "http/HttpResponse.h"

#include <atomic>
#include <cerrno>
#include <mutex>
#include <vector>

namespace {

// Socket error numbers as the callers know them.
constexpr int SockNetUnreachable = 10051;
constexpr int SockAborted = 10053;
constexpr int SockReset = 10054;
constexpr int SockTimedOut = 10060;
constexpr int SockRefused = 10061;
constexpr int SockHostUnreachable = 10065;
constexpr int SockHostNotFound = 11001;

// The recorded errno is tried first, and the libcurl code decides only when errno is none of the
// listed values. For example, CURLE_COULDNT_CONNECT with ETIMEDOUT gives SockTimedOut, not
// SockRefused. Neither matching gives 0.
int SocketErrorOf(const TCurlResult& r)
{
    switch (r.OsErrno) {
    case ECONNREFUSED:
        return SockRefused;
    case ECONNRESET:
        return SockReset;
    case ECONNABORTED:
    case EPIPE:
        return SockAborted;
    case ETIMEDOUT:
        return SockTimedOut;
    case EHOSTUNREACH:
        return SockHostUnreachable;
    case ENETUNREACH:
        return SockNetUnreachable;
    default:
        break;
    }
    switch (r.Code) {
    case CURLE_COULDNT_CONNECT:
        return SockRefused;
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
        return SockReset;
    case CURLE_OPERATION_TIMEDOUT:
        return SockTimedOut;
    default:
        return 0;
    }
}

// Always throws, and the order of checks matters. A proxy refusal becomes EHttpProtocolError with
// the proxy's status before the code is looked at. The timeout flag wins over any code, so
// SameError sees SockTimedOut.
[[noreturn]] void RaiseTransportError(const TCurlResult& r)
{
    if (r.ProxyRefused)
        throw EHttpProtocolError(r.StatusLine, r.StatusCode, QByteArray(), true);
    if (r.TimedOut)
        throw EHttpSocketError(QStringLiteral("Socket Error # %1\r\n%2").arg(SockTimedOut).arg(r.ErrorText),
                               SockTimedOut);
    switch (r.Code) {
    case CURLE_WRITE_ERROR:
        throw EInOutError(r.ErrorText);
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        throw EHttpSocketError(QStringLiteral("Socket Error # %1\r\n%2").arg(SockHostNotFound).arg(r.ErrorText),
                               SockHostNotFound);
    case CURLE_COULDNT_CONNECT:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    // These codes take their number from SocketErrorOf, so errno can refine them; the message and
    // ErrorCode carry the same number.
    case CURLE_OPERATION_TIMEDOUT: {
        const int code = SocketErrorOf(r);
        throw EHttpSocketError(QStringLiteral("Socket Error # %1\r\n%2").arg(code).arg(r.ErrorText), code);
    }
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
        throw EHttpTlsError(QStringLiteral("TLS: %1").arg(r.ErrorText));
    case CURLE_PARTIAL_FILE:
        throw EHttpError(QStringLiteral("Connection closed before the whole answer arrived: %1").arg(r.ErrorText));
    case CURLE_GOT_NOTHING:
        throw EHttpError(QStringLiteral("Connection closed gracefully: %1").arg(r.ErrorText));
    default:
        throw EHttpError(r.ErrorText);
    }
}

// "a=1; b=2": items split at semicolons and blanks; double quotes group.
QStringList SplitCookies(const QString& text)
{
    // Quotes toggle grouping and are dropped. Outside quotes, a semicolon or any code unit up to a
    // space ends an item, and empty items are skipped. For example, 'a=1; b="x y"' gives a=1 and
    // b=x y.
    QStringList items;
    QString item;
    bool quoted = false;
    for (QChar c : text) {
        if (c == u'"') {
            quoted = !quoted;
        } else if (!quoted && (c == u';' || c.unicode() <= u' ')) {
            if (!item.isEmpty())
                items.append(item);
            item.clear();
        } else {
            item += c;
        }
    }
    if (!item.isEmpty())
        items.append(item);
    return items;
}

// One pool entry: a libcurl handle kept across requests, the busy flag the pool reads, and proxy
// settings carried over from earlier requests.
class TfxHttpConnection {
public:
    bool RequestState() const { return FRequestState; }
    // Called by the pool while it holds its lock, so two callers cannot take the same idle entry.
    void MarkBusy() { FRequestState = true; }
    int LocalPort() const { return FLocalPort; }
    void DoRequest(const TfxHttpRequestParams& AParams, IfxHttpResponsePtr& Response);

private:
    // Releasing FHttp makes the next DoRequest create a new handle; pending cookie-file names are
    // dropped first.
    void Disconnect()
    {
        DropPendingCookieFiles();
        FHttp.reset();
    }
    // libcurl keeps the names given by CURLOPT_COOKIEFILE until a transfer
    // reads them and frees them with neither reset nor cleanup otherwise.
    void DropPendingCookieFiles()
    {
        if (FHttp)
            curl_easy_setopt(FHttp.get(), CURLOPT_COOKIEFILE, nullptr);
    }
    void ApplyProxy(CURL* h, const TfxHttpRequestParams& AParams);
    void ApplyCookies(CURL* h, const TfxHttpRequestParams& AParams, const QString& host);
    static QString StoreCookies(CURL* h);

    TCurlHandle FHttp; // made on first use and again after a disconnect
    // Atomic because DoRequest's guard clears it without the pool's lock.
    std::atomic<bool> FRequestState{false};
    int FLocalPort = 0;
    // Proxy settings that stay on the connection between requests.
    long FProxyPort = 80; // until a request names one
    // Both stay false until a request names a proxy server, and are opposite from then on.
    bool FInProcessAuth = false;
    bool FBasicAuth = false;
    QByteArray FProxyUserName;
    QByteArray FProxyPassword;
};

// A request with a server updates port and auth. An empty port keeps the last one, and an
// unparsable port falls back to 80. For example, ' 8080 ' gives 8080 and 'abc' gives 80. A request
// without a server leaves the stored values untouched.
void TfxHttpConnection::ApplyProxy(CURL* h, const TfxHttpRequestParams& AParams)
{
    const QByteArray server = AParams.ProxyServer.toUtf8();
    if (!server.isEmpty()) {
        if (!AParams.ProxyPort.isEmpty()) {
            bool ok = false;
            const int port = AParams.ProxyPort.trimmed().toInt(&ok);
            FProxyPort = ok ? port : 80;
        }
        FInProcessAuth = AParams.ProxyAutoAuth;
        FBasicAuth = !AParams.ProxyAutoAuth;
        if (!AParams.ProxyAutoAuth) {
            FProxyUserName = AParams.ProxyUserName.toUtf8();
            FProxyPassword = AParams.ProxyPassword.toUtf8();
        }
    }
    // Only the proxy given here is used, never one from the environment.
    curl_easy_setopt(h, CURLOPT_PROXY, server.constData());
    // An empty list overrides any no_proxy setting, so no host bypasses the proxy.
    curl_easy_setopt(h, CURLOPT_NOPROXY, "");
    if (server.isEmpty())
        return;
    // Set again on each call because curl_easy_reset cleared every option.
    curl_easy_setopt(h, CURLOPT_PROXYPORT, FProxyPort);
    if (FInProcessAuth) {
        curl_easy_setopt(h, CURLOPT_PROXYAUTH, long(CURLAUTH_NEGOTIATE));
        curl_easy_setopt(h, CURLOPT_PROXYUSERPWD, ":");
    } else if (FBasicAuth) {
        curl_easy_setopt(h, CURLOPT_PROXYAUTH, long(CURLAUTH_BASIC));
        curl_easy_setopt(h, CURLOPT_PROXYUSERNAME, FProxyUserName.constData());
        curl_easy_setopt(h, CURLOPT_PROXYPASSWORD, FProxyPassword.constData());
    }
}

// An empty cookie file turns on the in-memory engine, and ALL empties it. Each item is then added
// as a session cookie for the host with path / and not secure. For example, 'sid=7; lang' adds sid
// with value 7 and lang with an empty value.
void TfxHttpConnection::ApplyCookies(CURL* h, const TfxHttpRequestParams& AParams, const QString& host)
{
    // The store holds this request's cookies only, as if the server of the
    // address had set them.
    curl_easy_setopt(h, CURLOPT_COOKIEFILE, "");
    curl_easy_setopt(h, CURLOPT_COOKIELIST, "ALL");
    for (const QString& item : SplitCookies(AParams.Cookies)) {
        const int eq = item.indexOf(u'=');
        const QString name = eq < 0 ? item : item.left(eq);
        const QString value = eq < 0 ? QString() : item.mid(eq + 1);
        const QByteArray line = (host + QStringLiteral("\tFALSE\t/\tFALSE\t0\t") + name + u'\t' + value).toUtf8();
        curl_easy_setopt(h, CURLOPT_COOKIELIST, line.constData());
    }
}

// Joins every cookie in the store after the exchange as 'name=value; ...'. Lines with fewer than
// six fields are skipped, and a missing value field gives an empty value. The list from libcurl is
// freed here.
QString TfxHttpConnection::StoreCookies(CURL* h)
{
    // Netscape lines: domain, tailmatch, path, secure, expires, name, value.
    curl_slist* list = nullptr;
    curl_easy_getinfo(h, CURLINFO_COOKIELIST, &list);
    QStringList cookies;
    for (curl_slist* item = list; item; item = item->next) {
        const QList<QByteArray> fields = QByteArray(item->data).split('\t');
        if (fields.size() >= 6)
            cookies.append(QString::fromUtf8(fields[5]) + u'=' +
                           (fields.size() > 6 ? QString::fromUtf8(fields[6]) : QString()));
    }
    curl_slist_free_all(list);
    return cookies.join(QStringLiteral("; "));
}

// A guard clears the busy flag on every exit, normal or thrown. The handle is made lazily, and all
// options are rebuilt for this request. Only GET without a body and POST are accepted, in any
// letter case. Any failure inside the try, including a status of 400 or more, disconnects before
// rethrowing.
void TfxHttpConnection::DoRequest(const TfxHttpRequestParams& AParams, IfxHttpResponsePtr& Response)
{
    FRequestState = true;
    struct TIdle {
        std::atomic<bool>& state;
        ~TIdle() { state = false; }
    } idle{FRequestState};

    if (!FHttp)
        FHttp = NewCurlHandle();
    CURL* h = FHttp.get();
    DropPendingCookieFiles();
    curl_easy_reset(h); // keeps the open connection and the cookie store
    ApplyProxy(h, AParams);
    try {
        QString host;
        // Also yields the host used as the cookie domain.
        if (!CheckHttpUrl(AParams.URL, &host))
            throw EHttpError(QStringLiteral("Invalid URL \"%1\"").arg(AParams.URL));
        ApplyCookies(h, AParams, host);

        const QString method = AParams.Method.toUpper();
        if (method == QLatin1String("GET")) {
            if (!AParams.URLData.isEmpty())
                throw Exception(QStringLiteral("not impemented"));
        } else if (method != QLatin1String("POST")) {
            throw Exception(QStringLiteral("HTTP (INDY): invalid request method \"%1\"").arg(AParams.Method));
        }

        TCurlResult r;
        CurlExchange(FHttp, AParams, {QStringLiteral("Accept: */*")}, r);
        long localPort = 0;
        // Read even when the exchange failed; an error or 0 keeps the previous port.
        if (curl_easy_getinfo(h, CURLINFO_LOCAL_PORT, &localPort) == CURLE_OK && localPort > 0)
            FLocalPort = int(localPort);
        if (r.Code != CURLE_OK)
            RaiseTransportError(r);
        if (r.StatusCode >= 400)
            throw EHttpProtocolError(r.StatusLine, r.StatusCode, r.ErrorBody, r.FromProxy);
        // The response takes over the body device; the cookies are those the store holds after the
        // exchange.
        Response = std::make_shared<TfxHttpResponse>(r.StatusCode, r.StatusLine, r.HeaderLines, StoreCookies(h),
                                                     std::move(r.Document));
    } catch (...) {
        // A failed request closes its socket; the next one reconnects.
        Disconnect();
        throw;
    }
}

// Entries are never removed while the library lives, so the pool grows to the largest number of
// requests that ran at once. unique_ptr keeps each entry's address stable while the vector grows.
class TfxIndyHttpLib : public IfxHttpLib {
public:
    ~TfxIndyHttpLib() override;
    void DoRequest(const TfxHttpRequestParams& AParams, IfxHttpResponsePtr& Response) override;
    bool SameError(const std::exception& E, int AErrCode) override;

    int PoolSize();
    int LocalPort(int index);

private:
    TfxHttpConnection* TakeIdleConnection();

    std::mutex FLock;
    std::vector<std::unique_ptr<TfxHttpConnection>> FConnections;
};

TfxIndyHttpLib::~TfxIndyHttpLib()
{
    std::lock_guard<std::mutex> lock(FLock);
    while (!FConnections.empty())
        FConnections.pop_back();
}

// Searches from the newest entry back and takes the first idle one; with none idle, it appends a
// new entry.
TfxHttpConnection* TfxIndyHttpLib::TakeIdleConnection()
{
    std::lock_guard<std::mutex> lock(FLock);
    for (auto it = FConnections.rbegin(); it != FConnections.rend(); ++it) {
        if (!(*it)->RequestState()) {
            (*it)->MarkBusy();
            return it->get();
        }
    }
    FConnections.push_back(std::make_unique<TfxHttpConnection>());
    FConnections.back()->MarkBusy();
    return FConnections.back().get();
}

void TfxIndyHttpLib::DoRequest(const TfxHttpRequestParams& AParams, IfxHttpResponsePtr& Response)
{
    // The lock is already released here, so exchanges on different entries run at the same time.
    TakeIdleConnection()->DoRequest(AParams, Response);
}

// Cannot-connect covers aborted, reset, refused and timed out, while timed-out covers only the
// timeout. TLS and proxy refusal go by exception type and FromProxy. Other classes give false.
bool TfxIndyHttpLib::SameError(const std::exception& E, int AErrCode)
{
    const auto* socket = dynamic_cast<const EHttpSocketError*>(&E);
    switch (AErrCode) {
    case HttpErrorCannotConnect:
        return socket && (socket->ErrorCode() == SockAborted || socket->ErrorCode() == SockReset ||
                          socket->ErrorCode() == SockRefused || socket->ErrorCode() == SockTimedOut);
    case HttpErrorTimedOut:
        return socket && socket->ErrorCode() == SockTimedOut;
    case HttpErrorTls:
        return dynamic_cast<const EHttpTlsError*>(&E) != nullptr;
    case HttpErrorProxyRefused: {
        const auto* protocol = dynamic_cast<const EHttpProtocolError*>(&E);
        return protocol && protocol->FromProxy();
    }
    default:
        return false;
    }
}

int TfxIndyHttpLib::PoolSize()
{
    std::lock_guard<std::mutex> lock(FLock);
    return int(FConnections.size());
}

// An index outside the pool gives 0.
int TfxIndyHttpLib::LocalPort(int index)
{
    std::lock_guard<std::mutex> lock(FLock);
    return index >= 0 && index < int(FConnections.size()) ? FConnections[index]->LocalPort() : 0;
}

} // namespace

IfxHttpLibPtr NewIndyHttpLib()
{
    return std::make_shared<TfxIndyHttpLib>();
}

// A library not made by NewIndyHttpLib fails the cast and gives 0.
int IndyPoolSize(const IfxHttpLibPtr& ALib)
{
    auto* lib = dynamic_cast<TfxIndyHttpLib*>(ALib.get());
    return lib ? lib->PoolSize() : 0;
}

int IndyPoolLocalPort(const IfxHttpLibPtr& ALib, int AIndex)
{
    auto* lib = dynamic_cast<TfxIndyHttpLib*>(ALib.get());
    return lib ? lib->LocalPort(AIndex) : 0;
}
