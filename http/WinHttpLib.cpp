#include "http/WinHttpLib.h"

#include "http/CurlExchange.h"
#include "http/HttpErrors.h"
#include "http/HttpResponse.h"

#include <QBuffer>

namespace {

using namespace WinHttpErrors;

QString WinHttpText(int error)
{
    switch (error) {
    case Timeout:
        return QStringLiteral("The operation timed out");
    case InvalidUrl:
        return QStringLiteral("The URL is invalid");
    case UnrecognizedScheme:
        return QStringLiteral("The URL does not use a recognized protocol");
    case NameNotResolved:
        return QStringLiteral("The server name or address could not be resolved");
    case CannotConnect:
        return QStringLiteral("A connection with the server could not be established");
    case InvalidServerResponse:
        return QStringLiteral("The server returned an invalid or unrecognized response");
    case SecureFailure:
        return QStringLiteral("A security error occurred");
    default:
        return QStringLiteral("The connection with the server was terminated abnormally");
    }
}

int WinHttpErrorOf(CURLcode code)
{
    switch (code) {
    case CURLE_COULDNT_CONNECT:
        return CannotConnect;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return NameNotResolved;
    case CURLE_OPERATION_TIMEDOUT:
        return Timeout;
    case CURLE_URL_MALFORMAT:
        return InvalidUrl;
    case CURLE_UNSUPPORTED_PROTOCOL:
        return UnrecognizedScheme;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING:
        return InvalidServerResponse;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
        return SecureFailure;
    default:
        return ConnectionError;
    }
}

// A failure while sending: the message carries the result code on its own line.
[[noreturn]] void RaiseSendError(const TCurlResult& r)
{
    if (r.Code == CURLE_WRITE_ERROR)
        throw EInOutError(r.ErrorText);
    const int error = r.TimedOut ? Timeout : WinHttpErrorOf(r.Code);
    const int32_t hr = HResult(error);
    throw EWinHttpError(QStringLiteral("%1 (%2)\rError code: %3").arg(WinHttpText(error), r.ErrorText).arg(hr), hr);
}

QString FirstHeaderValue(const QStringList& lines, const QString& name)
{
    for (const QString& line : lines) {
        const int colon = line.indexOf(u':');
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return QString();
}

class TfxWinHttpLib : public IfxHttpLib {
public:
    void DoRequest(const TfxHttpRequestParams& AParams, IfxHttpResponsePtr& Response) override;
    bool SameError(const std::exception& E, int AErrCode) override;
};

void TfxWinHttpLib::DoRequest(const TfxHttpRequestParams& AParams, IfxHttpResponsePtr& Response)
{
    // Opening checks the address, as the request object's Open does.
    if (!CheckHttpUrl(AParams.URL)) {
        const int error = AParams.URL.contains(QStringLiteral("://")) &&
                                  !AParams.URL.startsWith(QLatin1String("http"), Qt::CaseInsensitive)
                              ? UnrecognizedScheme
                              : InvalidUrl;
        throw EWinHttpError(QStringLiteral("%1: \"%2\"").arg(WinHttpText(error), AParams.URL), HResult(error));
    }
    TCurlHandle handle = NewCurlHandle();
    CURL* h = handle.get();

    QStringList lines{QStringLiteral("Accept-Encoding: identity")};
    if (!AParams.Cookies.isEmpty())
        lines.append(QStringLiteral("Cookie: ") + AParams.Cookies);

    // Only the proxy given here is used, never one from the environment.
    QString proxyText =
        AParams.ProxyServer.isEmpty() ? QString() : WinHttpProxyText(AParams.ProxyServer, AParams.ProxyPort);
    if (proxyText.endsWith(u':')) {
        // libcurl refuses "host:"; the empty port means the default port 80.
        proxyText.chop(1);
        curl_easy_setopt(h, CURLOPT_PROXYPORT, 80L);
    }
    const QByteArray proxy = proxyText.toUtf8();
    const QByteArray user = AParams.ProxyUserName.toUtf8();
    const QByteArray password = AParams.ProxyPassword.toUtf8();
    curl_easy_setopt(h, CURLOPT_PROXY, proxy.constData());
    curl_easy_setopt(h, CURLOPT_NOPROXY, "");
    if (!proxy.isEmpty()) {
        if (AParams.ProxyAutoAuth) {
            // Integrated logon: the user's own Kerberos/SPNEGO ticket.
            curl_easy_setopt(h, CURLOPT_PROXYAUTH, long(CURLAUTH_NEGOTIATE));
            curl_easy_setopt(h, CURLOPT_PROXYUSERPWD, ":");
        } else {
            curl_easy_setopt(h, CURLOPT_PROXYAUTH, long(CURLAUTH_ANY));
            curl_easy_setopt(h, CURLOPT_PROXYUSERNAME, user.constData());
            curl_easy_setopt(h, CURLOPT_PROXYPASSWORD, password.constData());
        }
    }

    TCurlResult r;
    CurlExchange(handle, AParams, lines, r);
    if (r.Code != CURLE_OK && !r.ProxyRefused)
        RaiseSendError(r);
    // A proxy's refusal of the tunnel comes back as its answer, like any status.
    std::unique_ptr<QIODevice> document = r.ProxyRefused ? std::make_unique<QBuffer>() : std::move(r.Document);
    if (!document->isOpen())
        document->open(QIODevice::ReadOnly);
    document->seek(0);
    Response = std::make_shared<TfxHttpResponse>(r.StatusCode, ReasonPhrase(r.StatusLine), r.HeaderLines,
                                                 FirstHeaderValue(r.HeaderLines, QStringLiteral("Set-Cookie")),
                                                 std::move(document), r.FromProxy);
}

bool TfxWinHttpLib::SameError(const std::exception& E, int AErrCode)
{
    const auto* e = dynamic_cast<const EOleSysError*>(&E);
    if (!e)
        return false;
    switch (AErrCode) {
    case HttpErrorCannotConnect:
        return e->ErrorCode() == HResult(CannotConnect) || e->ErrorCode() == HResult(Timeout);
    case HttpErrorTimedOut:
        return e->ErrorCode() == HResult(Timeout);
    case HttpErrorTls:
        return e->ErrorCode() == HResult(SecureFailure);
    default:
        return false;
    }
}

} // namespace

QString WinHttpProxyText(const QString& AProxyServer, const QString& AProxyPort)
{
    return AProxyServer + u':' + AProxyPort;
}

IfxHttpLibPtr NewWinHttpLib()
{
    return std::make_shared<TfxWinHttpLib>();
}
