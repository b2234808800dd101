/*
 * Implements the request object on top of an IfxHttpLib back end. Each operation fills a
 * TfxHttpRequestParams; Execute adds the object's content type, headers, CA file, time limits and
 * wait callback, then repeats DoRequest while the answer is a redirect. The proxy is chosen again
 * for each exchange, since a redirect changes the address the environment's proxy is looked up
 * for. GetFile moves a spooled body into place or writes a memory body through QSaveFile, and the
 * text helpers decode the whole body with DecodeBodyText.
 */
#include "http/HttpRequest.h"

#include "http/CurlExchange.h"
#include "http/SystemProxy.h"
#include "platform/CodePage.h"
#include "platform/Exceptions.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <QTemporaryFile>
#include <cstdio>

namespace {

const QString OctetStream = QStringLiteral("application/octet-stream");
const QString FormType = QStringLiteral("application/x-www-form-urlencoded;charset=utf-8");

QByteArray ReadAllFromStart(QIODevice* device)
{
    if (!device)
        return QByteArray();
    // The body device arrives positioned at its end, so reading must seek back to the start first.
    device->seek(0);
    return device->readAll();
}

} // namespace

TfxHttpRequest::TfxHttpRequest(IfxHttpLibPtr ALib) : FLib(std::move(ALib)) {}

TfxHttpRequest::~TfxHttpRequest() = default;

IfxHttpRequestPtr NewHttpRequest(IfxHttpLibPtr ALib)
{
    return std::make_shared<TfxHttpRequest>(std::move(ALib));
}

void TfxHttpRequest::ApplyProxy(TfxHttpRequestParams& AParams) const
{
    AParams.ProxyServer = FProxyServer;
    AParams.ProxyPort = FProxyPort;
    AParams.ProxyAutoAuth = FProxyAutoAuth;
    AParams.ProxyUserName = FProxyUserName;
    AParams.ProxyPassword = FProxyPassword;
    TProxyAddress proxy;
    // The environment's proxy is used only when no proxy server is set on this object,
    // UseSystemProxy succeeded and GetSystemProxy names one for this URL; otherwise the object's
    // own settings stand.
    if (!FProxyServer.isEmpty() || !FSystemProxy || !GetSystemProxy(AParams.URL, proxy))
        return;
    AParams.ProxyServer = proxy.Host;
    AParams.ProxyPort = proxy.Port;
    // Credentials of this object when it names a user, else those of the proxy's address.
    const bool ownUser = !FProxyAutoAuth && !FProxyUserName.isEmpty();
    if (!ownUser && !proxy.User.isEmpty()) {
        AParams.ProxyAutoAuth = false;
        AParams.ProxyUserName = proxy.User;
        AParams.ProxyPassword = proxy.Password;
    }
}

bool TfxHttpRequest::Execute(TfxHttpRequestParams& AParams, IfxHttpResponsePtr& AResponse)
{
    if (!FContentType.isEmpty())
        AParams.ContentType = FContentType;
    // The list is passed by pointer, so it has to stay alive for the whole exchange; this object's
    // own member does.
    AParams.CustomHeaders = &FCustomHeaders;
    AParams.CAFile = FCAFile;
    AParams.ConnectTimeoutMs = FConnectTimeout;
    AParams.StallTimeoutMs = FStallTimeout;
    AParams.WhileWaiting = FWhileWaiting;

    AResponse.reset();
    // At most MaxRedirects exchanges run; if the last answer is still a redirect, the loop ends
    // and Execute returns false with that redirect as the response.
    for (int i = 0; i < MaxRedirects; ++i) {
        ApplyProxy(AParams);
        // Releasing the previous redirect answer before the next exchange lets its body be freed
        // while the next one arrives.
        AResponse.reset();
        FLib->DoRequest(AParams, AResponse);
        const int status = AResponse->GetStatusCode();
        if (status != 301 && status != 302 && status != 303 && status != 307 && status != 308)
            break;
        // A relative Location is resolved against the address that answered: "c" received from
        // path /a/b leads to /a/c on the same host.
        AParams.URL =
            ResolveLocation(AParams.URL, AResponse->GetHeaders().Values(QStringLiteral("Location")).trimmed());
        // 303 asks for the new address with GET; the other kinds repeat the
        // request as it was (method, body, content type, cookies, headers).
        if (status == 303 && AParams.Method.toUpper() != QLatin1String("HEAD")) {
            AParams.Method = QStringLiteral("GET");
            AParams.URLData.clear();
            AParams.ContentType.clear();
        }
    }
    // Only 200 counts as success: a 204 or 206 returns false, with the response still filled.
    return AResponse->GetStatusCode() == 200;
}

bool TfxHttpRequest::Get(const QString& AURL, const QString& ACookies, IfxHttpResponsePtr& AResponse)
{
    TfxHttpRequestParams params;
    params.Init(QStringLiteral("GET"), AURL);
    params.Cookies = ACookies;
    return Execute(params, AResponse);
}

bool TfxHttpRequest::GetText(const QString& AURL, const QString& ACookies, QString& AText)
{
    IfxHttpResponsePtr response;
    const bool ok = Get(AURL, ACookies, response);
    if (ok)
        AText = DecodeBodyText(ReadAllFromStart(response->GetDocument()));
    return ok;
}

bool TfxHttpRequest::GetText(const QString& AURL, QString& AText)
{
    return GetText(AURL, QString(), AText);
}

bool TfxHttpRequest::GetFile(const QString& AURL, const QString& AFileName)
{
    TfxHttpRequestParams params;
    params.Init(QStringLiteral("GET"), AURL);
    // A large body is spooled beside the target, so that it can be moved into place.
    const int slash = AFileName.lastIndexOf(u'/');
    // Examples: "out.bin" spools in ".", "/out.bin" in "/", and "dir/out.bin" in "dir".
    params.BodyFolder = slash < 0 ? QStringLiteral(".") : slash == 0 ? QStringLiteral("/") : AFileName.left(slash);
    IfxHttpResponsePtr response;
    if (!Execute(params, response))
        return false;

    QIODevice* document = response->GetDocument();
    // Only a spooled body is a QTemporaryFile; a memory body is a QBuffer and takes the QSaveFile
    // path below.
    if (auto* spooled = qobject_cast<QTemporaryFile*>(document)) {
        // Already on disk beside the target: move it into place (replacing).
        spooled->setAutoRemove(false);
        spooled->close();
        // A spool file is private (0600); the download gets the permissions of
        // the file it replaces, or those of a newly created file.
        const QFile::Permissions rw = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser |
                                      QFile::ReadGroup | QFile::ReadOther;
        spooled->setPermissions(QFile::exists(AFileName) ? QFile::permissions(AFileName) : rw);
        if (std::rename(QFile::encodeName(spooled->fileName()).constData(), QFile::encodeName(AFileName).constData()) !=
            0) {
            // errno is read at once, before QFile::remove can overwrite it.
            const int err = errno;
            QFile::remove(spooled->fileName());
            throw EInOutError(
                QStringLiteral("Cannot create file \"%1\": %2").arg(AFileName, QString::fromLocal8Bit(strerror(err))));
        }
        return true;
    }
    // QSaveFile writes to a temporary file and replaces AFileName only on commit, so a failed
    // write leaves any existing file untouched.
    QSaveFile file(AFileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EFOpenError(QStringLiteral("Cannot create file \"%1\": %2").arg(AFileName, file.errorString()));
    const QByteArray data = ReadAllFromStart(document);
    if (file.write(data) != data.size() || !file.commit())
        throw EInOutError(QStringLiteral("Cannot write file \"%1\": %2").arg(AFileName, file.errorString()));
    return true;
}

bool TfxHttpRequest::Post(const QString& AURL, const QByteArray& AData, const QString& ACookies,
                          IfxHttpResponsePtr& AResponse)
{
    TfxHttpRequestParams params;
    params.Init(QStringLiteral("POST"), AURL);
    params.URLData = AData;
    params.ContentType = OctetStream;
    params.Cookies = ACookies;
    return Execute(params, AResponse);
}

bool TfxHttpRequest::PostForm(const QString& AURL, const QString& AFormText, const QString& ACookies,
                              IfxHttpResponsePtr& AResponse)
{
    TfxHttpRequestParams params;
    params.Init(QStringLiteral("POST"), AURL);
    params.URLData = AFormText.toUtf8();
    params.ContentType = FormType;
    params.Cookies = ACookies;
    return Execute(params, AResponse);
}

bool TfxHttpRequest::PostFormText(const QString& AURL, const QString& AFormText, QString& AText, QString& ACookies)
{
    IfxHttpResponsePtr response;
    // No cookies are sent with this request; this overload only returns those the answer set.
    const bool ok = PostForm(AURL, AFormText, QString(), response);
    if (ok) {
        AText = DecodeBodyText(ReadAllFromStart(response->GetDocument()));
        ACookies = response->GetCookies();
    }
    return ok;
}

bool TfxHttpRequest::PostFormText(const QString& AURL, const QString& AFormText, QString& AText)
{
    QString cookies;
    return PostFormText(AURL, AFormText, AText, cookies);
}

bool TfxHttpRequest::SameError(const std::exception& E, int AErrCode)
{
    return FLib->SameError(E, AErrCode);
}

bool TfxHttpRequest::UseSystemProxy()
{
    FSystemProxy = HasSystemProxy();
    return FSystemProxy;
}

QString DecodeBodyText(const QByteArray& ABody)
{
    // A byte-order mark decides the encoding and is stripped: three bytes for UTF-8, two for
    // UTF-16 little or big endian.
    if (ABody.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(ABody.mid(3));
    if (ABody.startsWith("\xFF\xFE") || ABody.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(ABody.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        return decoder(ABody.mid(2));
    }
    // Without a mark the body is tried as UTF-8; any invalid sequence makes the whole body be read
    // as Windows-1251 instead.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8(ABody);
    if (!utf8.hasError())
        return text;
    return FromWindows1251(ABody);
}
