#pragma once
// What both back ends do alike on a libcurl easy handle: method, body,
// headers, TLS verification, callbacks, and collecting the final answer.
// Each back end sets its own options (proxy, cookies, time-outs) first and
// maps failures to its own errors.

#include "http/HttpBody.h"
#include "http/HttpRequestParams.h"

#include <QString>
#include <QStringList>
#include <curl/curl.h>
#include <memory>

// Once per process, before the first handle.
void CurlGlobalInit();

// RAII owner of an easy handle.
struct TCurlHandleDeleter {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
using TCurlHandle = std::unique_ptr<CURL, TCurlHandleDeleter>;
TCurlHandle NewCurlHandle();

struct TCurlResult {
    CURLcode Code = CURLE_OK;
    QString ErrorText;          // libcurl's description of a failure
    long OsErrno = 0;           // errno of the failing socket call, when known
    int StatusCode = 0;
    QString StatusLine;         // the final answer's status line, without CR LF
    QStringList HeaderLines;    // the final answer's header lines (no status line)
    std::unique_ptr<QIODevice> Document;  // the body, positioned at its end
    QByteArray ErrorBody;       // start of the body of a 4xx/5xx answer
};

// Whether AURL is an absolute http or https address; AHost gets its host.
bool CheckHttpUrl(const QString& AURL, QString* AHost = nullptr);

// "Name: value" lines for the "name=value" lines of CustomHeaders.
QStringList CustomHeaderLines(const QStringList* ACustomHeaders);

// Runs one exchange on h. AHeaderLines are the request's extra header lines
// ("Name: value"); the method, body, content type and custom headers come
// from AParams. Fills AResult; never raises.
void CurlExchange(CURL* h, const TfxHttpRequestParams& AParams, const QStringList& AHeaderLines,
                  TCurlResult& AResult);

// The reason phrase of a status line ("HTTP/1.1 404 Not Found" -> "Not Found").
QString ReasonPhrase(const QString& AStatusLine);
