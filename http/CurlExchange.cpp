#include "http/CurlExchange.h"

#include "platform/Exceptions.h"

#include <QFile>
#include <chrono>
#include <climits>
#include <functional>
#include <mutex>
#include <utility>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

namespace {

using TClock = std::chrono::steady_clock;

struct TCallbackState {
    THttpBody* Body = nullptr;
    TCurlResult* Result = nullptr;
    CURL* Handle = nullptr;
    // Stall limit: the clock runs from the moment the request is about to be
    // sent and restarts with every byte that goes either way.
    qint64 StallMs = 0;
    bool Connected = false;
    TClock::time_point LastActivity;
    curl_off_t LastDown = 0;
    curl_off_t LastUp = 0;
    bool Stalled = false;
    // Extra trusted CAs and why they could not be loaded.
    QByteArray CAFile;
    QString CAError;

    void Touch() { LastActivity = TClock::now(); }
};

size_t OnHeader(char* data, size_t size, size_t count, void* user)
{
    auto* state = static_cast<TCallbackState*>(user);
    state->Touch();
    const size_t bytes = size * count;
    QString line = QString::fromLatin1(data, qsizetype(bytes));
    while (line.endsWith(u'\n') || line.endsWith(u'\r'))
        line.chop(1);
    if (line.startsWith(QLatin1String("HTTP/"))) {
        // A new answer begins (after 100 Continue, a proxy's CONNECT answer or
        // an authentication round): only the last one counts.
        state->Result->StatusLine = line;
        state->Result->HeaderLines.clear();
        state->Body->Reset();
    } else if (!line.isEmpty()) {
        state->Result->HeaderLines.append(line);
    }
    return bytes;
}

size_t OnBody(char* data, size_t size, size_t count, void* user)
{
    auto* state = static_cast<TCallbackState*>(user);
    state->Touch();
    const size_t bytes = size * count;
    if (state->Body->Size() == 0) {
        // libcurl hands the body over in pieces of 16 kB at most.
        curl_off_t length = -1;
        if (curl_easy_getinfo(state->Handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK)
            state->Body->Reserve(qint64(length));
    }
    return state->Body->Write(data, qint64(bytes)) ? bytes : 0;
}

// Called about once a second even while nothing moves.
int OnProgress(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow)
{
    auto* state = static_cast<TCallbackState*>(user);
    if (state->StallMs <= 0)
        return 0;
    if (!state->Connected) {
        // Connecting (TCP, proxy tunnel, TLS) has its own limit.
        curl_off_t pretransfer = 0;
        curl_easy_getinfo(state->Handle, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
        if (pretransfer <= 0)
            return 0;
        state->Connected = true;
        state->Touch();
    }
    if (dlnow != state->LastDown || ulnow != state->LastUp) {
        state->LastDown = dlnow;
        state->LastUp = ulnow;
        state->Touch();
        return 0;
    }
    const auto idle = std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - state->LastActivity);
    if (idle.count() < state->StallMs)
        return 0;
    state->Stalled = true;
    return 1;
}

// Adds the CA file to the certificates libcurl loaded for this connection.
CURLcode OnSslContext(CURL*, void* sslContext, void* user)
{
    auto* state = static_cast<TCallbackState*>(user);
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
    ERR_clear_error();
    if (store && X509_STORE_load_locations(store, state->CAFile.constData(), nullptr) == 1)
        return CURLE_OK;
    const unsigned long error = ERR_get_error();
    char reason[256] = {0};
    if (error)
        ERR_error_string_n(error, reason, sizeof reason);
    ERR_clear_error();
    const QString path = QFile::decodeName(state->CAFile);
    state->CAError = QFile::exists(path)
                         ? QStringLiteral("the CA file \"%1\" holds no certificate that can be read (%2)")
                               .arg(path, QString::fromLatin1(reason))
                         : QStringLiteral("the CA file \"%1\" does not exist").arg(path);
    return CURLE_SSL_CACERT_BADFILE;
}

// The environment's CA locations, as OpenSSL takes them: SSL_CERT_FILE in
// place of the system's bundle, SSL_CERT_DIR in place of its folder.
QByteArray CertEnvironment(const char* name)
{
    return qEnvironmentVariableIsEmpty(name) ? QByteArray() : qgetenv(name);
}

QString LimitText(qint64 ms)
{
    return QString::number(double(ms) / 1000.0, 'g', 6) + QStringLiteral(" s");
}

// "host:port", and the proxy when one is used.
QString PeerText(const TfxHttpRequestParams& AParams)
{
    TUrlParts url;
    QString text = SplitUrl(AParams.URL, url) ? QStringLiteral("%1:%2").arg(url.Host).arg(url.Port) : AParams.URL;
    if (!AParams.ProxyServer.isEmpty()) {
        text += QStringLiteral(" through the proxy ") + AParams.ProxyServer;
        if (!AParams.ProxyPort.isEmpty())
            text += u':' + AParams.ProxyPort;
    }
    return text;
}

CURLcode MultiFailure(CURLMcode ACode)
{
    return ACode == CURLM_OUT_OF_MEMORY ? CURLE_OUT_OF_MEMORY : CURLE_FAILED_INIT;
}

// Runs the transfer of h on AMulti, in the calling thread, to its end. The
// caller's events are served between waits, so no other thread has to wait
// for the server in its place.
CURLcode Perform(CURLM* AMulti, CURL* h, const std::function<void()>& AWhileWaiting)
{
    if (const CURLMcode rc = curl_multi_add_handle(AMulti, h); rc != CURLM_OK)
        return MultiFailure(rc);
    struct TRemove {
        CURLM* Multi;
        CURL* Handle;
        ~TRemove() { curl_multi_remove_handle(Multi, Handle); }
    } remove{AMulti, h};
    const auto slice = std::chrono::milliseconds(WaitSliceMs);
    auto served = TClock::now();
    for (;;) {
        int running = 0;
        if (const CURLMcode rc = curl_multi_perform(AMulti, &running); rc != CURLM_OK)
            return MultiFailure(rc);
        if (!running)
            break;
        if (const CURLMcode rc = curl_multi_poll(AMulti, nullptr, 0, AWhileWaiting ? WaitSliceMs : 1000, nullptr);
            rc != CURLM_OK)
            return MultiFailure(rc);
        // What arrived while the caller was busy (a dialog, say) is read
        // before the stall limit is looked at again.
        if (AWhileWaiting && TClock::now() - served >= slice) {
            AWhileWaiting();
            served = TClock::now();
        }
    }
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(AMulti, &left))
        if (message->msg == CURLMSG_DONE && message->easy_handle == h)
            return message->data.result;
    return CURLE_FAILED_INIT;
}

} // namespace

void CurlGlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

TCurlHandle::TCurlHandle(TCurlHandle&& AOther) noexcept
    : FEasy(std::exchange(AOther.FEasy, nullptr)), FMulti(std::exchange(AOther.FMulti, nullptr))
{
}

TCurlHandle& TCurlHandle::operator=(TCurlHandle&& AOther) noexcept
{
    if (this != &AOther) {
        reset();
        FEasy = std::exchange(AOther.FEasy, nullptr);
        FMulti = std::exchange(AOther.FMulti, nullptr);
    }
    return *this;
}

TCurlHandle::~TCurlHandle()
{
    reset();
}

void TCurlHandle::reset()
{
    // The easy handle is in the multi handle only during an exchange.
    if (FMulti)
        curl_multi_cleanup(std::exchange(FMulti, nullptr));
    if (FEasy)
        curl_easy_cleanup(std::exchange(FEasy, nullptr));
}

TCurlHandle NewCurlHandle()
{
    CurlGlobalInit();
    TCurlHandle h;
    h.FEasy = curl_easy_init();
    h.FMulti = h.FEasy ? curl_multi_init() : nullptr;
    if (!h.FMulti)
        throw Exception(QStringLiteral("libcurl: cannot create a handle"));
    return h;
}

bool CheckHttpUrl(const QString& AURL, QString* AHost)
{
    CURLU* url = curl_url();
    bool ok = curl_url_set(url, CURLUPART_URL, AURL.toUtf8().constData(), 0) == CURLUE_OK;
    char* scheme = nullptr;
    char* host = nullptr;
    if (ok && curl_url_get(url, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(url, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
        const QByteArray s(scheme);
        ok = (s == "http" || s == "https") && host && *host;
        if (ok && AHost)
            *AHost = QString::fromUtf8(host);
    } else {
        ok = false;
    }
    curl_free(scheme);
    curl_free(host);
    curl_url_cleanup(url);
    return ok;
}

bool SplitUrl(const QString& AURL, TUrlParts& AParts)
{
    CURLU* url = curl_url();
    char* scheme = nullptr;
    char* host = nullptr;
    char* port = nullptr;
    const bool ok = curl_url_set(url, CURLUPART_URL, AURL.toUtf8().constData(), 0) == CURLUE_OK &&
                    curl_url_get(url, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
                    curl_url_get(url, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
                    curl_url_get(url, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK;
    if (ok) {
        AParts.Scheme = QString::fromUtf8(scheme).toLower();
        AParts.Host = QString::fromUtf8(host);
        AParts.Port = QByteArray(port).toInt();
    }
    curl_free(scheme);
    curl_free(host);
    curl_free(port);
    curl_url_cleanup(url);
    return ok;
}

QString ResolveLocation(const QString& ABaseURL, const QString& ALocation)
{
    if (ALocation.isEmpty())
        return ALocation;
    CURLU* url = curl_url();
    char* resolved = nullptr;
    QString result = ALocation;
    if (curl_url_set(url, CURLUPART_URL, ABaseURL.toUtf8().constData(), 0) == CURLUE_OK &&
        curl_url_set(url, CURLUPART_URL, ALocation.toUtf8().constData(), 0) == CURLUE_OK &&
        curl_url_get(url, CURLUPART_URL, &resolved, 0) == CURLUE_OK)
        result = QString::fromUtf8(resolved);
    curl_free(resolved);
    curl_url_cleanup(url);
    return result;
}

QStringList CustomHeaderLines(const QStringList* ACustomHeaders)
{
    QStringList lines;
    if (!ACustomHeaders)
        return lines;
    for (const QString& entry : *ACustomHeaders) {
        const int eq = entry.indexOf(u'=');
        const QString name = (eq < 0 ? entry : entry.left(eq)).trimmed();
        const QString value = eq < 0 ? QString() : entry.mid(eq + 1);
        if (name.isEmpty())
            continue;
        // "Name;" is libcurl's way to send a header with an empty value.
        lines.append(value.isEmpty() ? name + u';' : name + QStringLiteral(": ") + value);
    }
    return lines;
}

void CurlExchange(TCurlHandle& AHandle, const TfxHttpRequestParams& AParams, const QStringList& AHeaderLines,
                  TCurlResult& AResult)
{
    CURL* h = AHandle.FEasy;
    AResult = TCurlResult();
    const QByteArray url = AParams.URL.toUtf8();
    const QByteArray method = AParams.Method.toUpper().toUtf8();
    char errorBuffer[CURL_ERROR_SIZE] = {0};

    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
    // Server replies of 100 kB and more: a larger buffer than the 16 kB
    // default reads one in fewer waits and receives.
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, 256L * 1024);
    // Connecting ends at its own limit; without one it waits as long as the
    // system lets it.
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                     AParams.ConnectTimeoutMs > 0 ? long(AParams.ConnectTimeoutMs) : long(INT_MAX));
    curl_easy_setopt(h, CURLOPT_TIMEOUT, 0L);

    // Peers are always verified (chain and host name) against the system
    // store, or the one SSL_CERT_FILE / SSL_CERT_DIR name, plus the CA file.
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    const QByteArray certFile = CertEnvironment("SSL_CERT_FILE");
    const QByteArray certDir = CertEnvironment("SSL_CERT_DIR");
    if (!certFile.isEmpty())
        curl_easy_setopt(h, CURLOPT_CAINFO, certFile.constData());
    if (!certDir.isEmpty())
        curl_easy_setopt(h, CURLOPT_CAPATH, certDir.constData());

    if (method == "GET" && AParams.URLData.isEmpty()) {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    } else {
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(AParams.URLData.size()));
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, AParams.URLData.constData());
        if (method != "POST")
            curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.constData());
    }

    QStringList lines = AHeaderLines;
    // libcurl adds these on its own; the request says exactly what is sent.
    lines.append(QStringLiteral("Expect:"));
    lines.append(AParams.ContentType.isEmpty() ? QStringLiteral("Content-Type:")
                                               : QStringLiteral("Content-Type: ") + AParams.ContentType);
    lines += CustomHeaderLines(AParams.CustomHeaders);
    curl_slist* headers = nullptr;
    for (const QString& line : lines)
        headers = curl_slist_append(headers, line.toUtf8().constData());
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    // Nothing of this call may outlive it on a handle that is kept, however
    // it ends (WhileWaiting may raise).
    struct TForget {
        CURL* Handle;
        curl_slist* Headers;
        ~TForget()
        {
            curl_easy_setopt(Handle, CURLOPT_HTTPHEADER, nullptr);
            curl_easy_setopt(Handle, CURLOPT_ERRORBUFFER, nullptr);
            curl_easy_setopt(Handle, CURLOPT_HEADERDATA, nullptr);
            curl_easy_setopt(Handle, CURLOPT_WRITEDATA, nullptr);
            curl_easy_setopt(Handle, CURLOPT_XFERINFODATA, nullptr);
            curl_easy_setopt(Handle, CURLOPT_SSL_CTX_DATA, nullptr);
            curl_easy_setopt(Handle, CURLOPT_SSL_CTX_FUNCTION, nullptr);
            curl_slist_free_all(Headers);
        }
    } forget{h, headers};

    THttpBody body(AParams.BodyFolder);
    TCallbackState state;
    state.Body = &body;
    state.Result = &AResult;
    state.Handle = h;
    state.StallMs = AParams.StallTimeoutMs;
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &state);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &state);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &state);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    if (!AParams.CAFile.isEmpty()) {
        state.CAFile = QFile::encodeName(AParams.CAFile);
        curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, OnSslContext);
        curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, &state);
        // A store shared between connections must not keep this file's CAs.
        curl_easy_setopt(h, CURLOPT_CA_CACHE_TIMEOUT, 0L);
    }

    AResult.Code = Perform(AHandle.FMulti, h, AParams.WhileWaiting);
    if (AResult.Code == CURLE_OK && !body.Finish())
        AResult.Code = CURLE_WRITE_ERROR;

    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    AResult.StatusCode = int(status);
    curl_easy_getinfo(h, CURLINFO_OS_ERRNO, &AResult.OsErrno);
    long connectCode = 0;
    curl_easy_getinfo(h, CURLINFO_HTTP_CONNECTCODE, &connectCode);
    if (AResult.Code != CURLE_OK && connectCode >= 300 && !AResult.StatusLine.isEmpty()) {
        // The proxy answered the CONNECT with an error: that answer is the result.
        AResult.ProxyRefused = true;
        AResult.FromProxy = true;
        AResult.StatusCode = int(connectCode);
        AResult.ErrorText = AResult.StatusLine;
    } else if (AResult.Code != CURLE_OK) {
        if (AResult.Code == CURLE_WRITE_ERROR && !body.ErrorString().isEmpty()) {
            AResult.ErrorText = body.ErrorString();
        } else if (AResult.Code == CURLE_OPERATION_TIMEDOUT) {
            AResult.TimedOut = true;
            AResult.ErrorText = QStringLiteral("No connection to %1 within %2")
                                    .arg(PeerText(AParams), LimitText(AParams.ConnectTimeoutMs));
        } else if (AResult.Code == CURLE_ABORTED_BY_CALLBACK && state.Stalled) {
            AResult.TimedOut = true;
            AResult.ErrorText =
                QStringLiteral("No data from %1 for %2").arg(PeerText(AParams), LimitText(state.StallMs));
        } else if (!state.CAError.isEmpty()) {
            AResult.ErrorText = state.CAError;
        } else {
            AResult.ErrorText =
                errorBuffer[0] ? QString::fromUtf8(errorBuffer) : QString::fromUtf8(curl_easy_strerror(AResult.Code));
        }
    } else {
        AResult.FromProxy = AResult.StatusCode == 407 && !AParams.ProxyServer.isEmpty();
        if (AResult.StatusCode >= 400)
            AResult.ErrorBody = body.Head(64 * 1024);
        AResult.Document = body.Take();
    }
}

QString ReasonPhrase(const QString& AStatusLine)
{
    // "HTTP/1.1 404 Not Found": everything behind the second blank.
    const int first = AStatusLine.indexOf(u' ');
    if (first < 0)
        return QString();
    const int second = AStatusLine.indexOf(u' ', first + 1);
    return second < 0 ? QString() : AStatusLine.mid(second + 1);
}
