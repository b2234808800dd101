#include "http/CurlExchange.h"

#include "platform/Exceptions.h"

#include <mutex>

namespace {

struct TCallbackState {
    THttpBody* Body;
    TCurlResult* Result;
};

size_t OnHeader(char* data, size_t size, size_t count, void* user)
{
    auto* state = static_cast<TCallbackState*>(user);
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
    const size_t bytes = size * count;
    return state->Body->Write(data, qint64(bytes)) ? bytes : 0;
}

}  // namespace

void CurlGlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

TCurlHandle NewCurlHandle()
{
    CurlGlobalInit();
    TCurlHandle h(curl_easy_init());
    if (!h)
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

void CurlExchange(CURL* h, const TfxHttpRequestParams& AParams, const QStringList& AHeaderLines,
                  TCurlResult& AResult)
{
    AResult = TCurlResult();
    const QByteArray url = AParams.URL.toUtf8();
    const QByteArray method = AParams.Method.toUpper().toUtf8();
    const QByteArray caFile = AParams.CAFile.toUtf8();
    char errorBuffer[CURL_ERROR_SIZE] = {0};

    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
    // Peers are verified against the system store, plus the given CA file.
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.isEmpty())
        curl_easy_setopt(h, CURLOPT_CAINFO, caFile.constData());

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

    THttpBody body(AParams.BodyFolder);
    TCallbackState state{&body, &AResult};
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &state);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &state);

    AResult.Code = curl_easy_perform(h);
    if (AResult.Code == CURLE_OK && !body.Finish())
        AResult.Code = CURLE_WRITE_ERROR;

    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    AResult.StatusCode = int(status);
    curl_easy_getinfo(h, CURLINFO_OS_ERRNO, &AResult.OsErrno);
    if (AResult.Code != CURLE_OK) {
        if (AResult.Code == CURLE_WRITE_ERROR && !body.ErrorString().isEmpty())
            AResult.ErrorText = body.ErrorString();
        else
            AResult.ErrorText = errorBuffer[0] ? QString::fromUtf8(errorBuffer)
                                               : QString::fromUtf8(curl_easy_strerror(AResult.Code));
    } else {
        if (AResult.StatusCode >= 400)
            AResult.ErrorBody = body.Head(64 * 1024);
        AResult.Document = body.Take();
    }

    // Nothing of this call may outlive it on a handle that is kept.
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, nullptr);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, nullptr);
    curl_slist_free_all(headers);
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
