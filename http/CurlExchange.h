#pragma once
// What both back ends do alike on a libcurl easy handle: method, body,
// headers, TLS verification and trust, time limits, callbacks, and collecting
// the final answer (or the proxy's refusal of a tunnel). Each back end sets
// its own options (proxy, cookies) first and maps failures to its own errors.

#include "http/HttpBody.h"
#include "http/HttpRequestParams.h"

#include <QString>
#include <QStringList>
#include <curl/curl.h>
#include <memory>

struct TCurlResult;

// Once per process, before the first handle.
void CurlGlobalInit();

// Owner of an easy handle and of the multi handle that runs its exchanges;
// the open connection stays in that multi handle between exchanges.
class TCurlHandle {
public:
    TCurlHandle() = default;
    TCurlHandle(TCurlHandle&& AOther) noexcept;
    TCurlHandle& operator=(TCurlHandle&& AOther) noexcept;
    ~TCurlHandle();

    CURL* get() const { return FEasy; }
    explicit operator bool() const { return FEasy != nullptr; }
    void reset();

private:
    friend TCurlHandle NewCurlHandle();
    friend void CurlExchange(TCurlHandle&, const TfxHttpRequestParams&, const QStringList&, TCurlResult&);
    CURL* FEasy = nullptr;
    CURLM* FMulti = nullptr;
};
TCurlHandle NewCurlHandle();

struct TCurlResult {
    CURLcode Code = CURLE_OK;
    QString ErrorText; // libcurl's description of a failure
    long OsErrno = 0;  // errno of the failing socket call, when known
    int StatusCode = 0;
    QString StatusLine;                  // the final answer's status line, without CR LF
    QStringList HeaderLines;             // the final answer's header lines (no status line)
    std::unique_ptr<QIODevice> Document; // the body, positioned at its end
    QByteArray ErrorBody;                // start of the body of a 4xx/5xx answer
    // A time limit ran out (Code is CURLE_OPERATION_TIMEDOUT for the connect
    // limit, CURLE_ABORTED_BY_CALLBACK for the stall limit); ErrorText names
    // the server and the limit.
    bool TimedOut = false;
    // The proxy refused the tunnel: Code is an error, StatusCode, StatusLine
    // and HeaderLines are the proxy's answer.
    bool ProxyRefused = false;
    // The answer is the proxy's own (a refused tunnel, or a 407).
    bool FromProxy = false;
};

// Whether AURL is an absolute http or https address; AHost gets its host.
bool CheckHttpUrl(const QString& AURL, QString* AHost = nullptr);

// Scheme (lower case), host (an IPv6 address in brackets) and port (the
// scheme's default when none is written) of an absolute address.
struct TUrlParts {
    QString Scheme;
    QString Host;
    int Port = 0;
};
bool SplitUrl(const QString& AURL, TUrlParts& AParts);

// The address a redirect's Location names, resolved against the address that
// answered (a relative reference is taken as a browser takes it). A value that
// cannot be resolved is returned as it is, to fail where it is used.
QString ResolveLocation(const QString& ABaseURL, const QString& ALocation);

// "Name: value" lines for the "name=value" lines of CustomHeaders.
QStringList CustomHeaderLines(const QStringList* ACustomHeaders);

// Runs one exchange on h. AHeaderLines are the request's extra header lines
// ("Name: value"); the method, body, content type and custom headers come
// from AParams. While it waits, it calls AParams.WhileWaiting at least every
// WaitSliceMs. Fills AResult; raises only what WhileWaiting raises.
void CurlExchange(TCurlHandle& h, const TfxHttpRequestParams& AParams, const QStringList& AHeaderLines,
                  TCurlResult& AResult);
constexpr int WaitSliceMs = 20;

// The reason phrase of a status line ("HTTP/1.1 404 Not Found" -> "Not Found").
QString ReasonPhrase(const QString& AStatusLine);
