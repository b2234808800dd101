/*
 * Implements the HTTP server connection. It reads its settings from configuration, chooses a back
 * end by HttpLib and keeps a pool of request objects that are all set up alike with proxy, CA file
 * and limits. A form call goes through FormRequest and a raw body through RawRequest. Both use
 * Run, which lends a request object and returns it afterwards, and Send, which posts and maps
 * transport failures to ENError codes. The session id is read atomically at each request, so a
 * SetSessionID reaches requests started later on any thread.
 */
#include "server_client/HttpConnection.h"

#include "common/ClientIniParams.h"
#include "common/Compression.h"
#include "common/ENError.h"
#include "common/IniFile.h"
#include "common/XmlText.h"
#include "http/HttpErrors.h"
#include "http/HttpRequest.h"
#include "http/IndyHttpLib.h"
#include "http/WinHttpLib.h"
#include "server_client/MainThreadCalls.h"
#include "server_client/ServerConfig.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <exception>

// This text leads every message about failing to reach the server, here and in the CORBA
// connection's OleCheck.
const QString kNoServerConnection = QStringLiteral("Нет соединения с сервером приложений.");

THttpConnectionSettings THttpConnectionSettings::Read(const TMemIniFile* AIniFile)
{
    auto value = [&](const char* key) {
        return ServerConfigValue(AIniFile, QStringLiteral("HTTP"), QString::fromLatin1(key));
    };
    THttpConnectionSettings s;
    s.HttpLib = value("HttpLib");
    s.URL = value("URL");
    s.ProxyEnable = value("ProxyEnable");
    s.ProxyServer = value("ProxyServer");
    s.ProxyPort = value("ProxyPort");
    s.ProxyAuthentication = value("ProxyAuthentication");
    s.ProxyUser = value("ProxyUser");
    s.ProxyPassword = value("ProxyPassword");
    // A relative CA file lies beside the configuration file.
    s.CAFile = value("CAFile").trimmed();
    // A relative CAFile such as ca.pem becomes that name in the folder of the configuration file.
    // An absolute path, or an unknown configuration file, leaves it as written.
    const QString iniFile = AIniFile ? AIniFile->FileName() : IniFileName();
    if (!s.CAFile.isEmpty() && QDir::isRelativePath(s.CAFile) && !iniFile.isEmpty())
        s.CAFile = QFileInfo(iniFile).absoluteDir().filePath(s.CAFile);
    s.ConnectTimeout = value("ConnectTimeout");
    s.StallTimeout = value("StallTimeout");
    return s;
}

namespace {
IfxHttpLibPtr LibFor(const THttpConnectionSettings& ASettings)
{
    // The comparison ignores case. WINHTTP selects that back end, and any other value, empty
    // included, selects NewIndyHttpLib.
    return ASettings.HttpLib.toUpper() == QLatin1String("WINHTTP") ? NewWinHttpLib() : NewIndyHttpLib();
}

int LimitMs(const char* AKey, const QString& AValue, int ADefaultMs)
{
    return ParseLimitMs(QStringLiteral("HTTP"), QString::fromLatin1(AKey), AValue, ADefaultMs);
}

void ApplyProxy(IfxHttpRequest& AHttp, const THttpConnectionSettings& ASettings)
{
    const QString enable = ASettings.ProxyEnable.toUpper();
    // TRUE in any case turns the proxy on. An empty value turns it on only when a server is named,
    // and any other value leaves it off.
    const bool useProxy = enable == QLatin1String("TRUE") || (enable.isEmpty() && !ASettings.ProxyServer.isEmpty());
    if (!useProxy)
        return;
    if (!ASettings.ProxyServer.isEmpty()) {
        AHttp.SetProxyServer(ASettings.ProxyServer);
        AHttp.SetProxyPort(ASettings.ProxyPort);
    } else {
        // A proxy that is on but has no server name uses the system's proxy settings.
        AHttp.UseSystemProxy();
    }
    const QString auth = ASettings.ProxyAuthentication.toUpper();
    // Empty or AUTO authenticates automatically, and TRUE or MANUAL sends the configured user and
    // password. Any other value leaves the request's own defaults.
    if (auth.isEmpty() || auth == QLatin1String("AUTO")) {
        AHttp.SetProxyAutoAuth(true);
    } else if (auth == QLatin1String("TRUE") || auth == QLatin1String("MANUAL")) {
        AHttp.SetProxyAutoAuth(false);
        AHttp.SetProxyUserName(ASettings.ProxyUser);
        AHttp.SetProxyPassword(ASettings.ProxyPassword);
    }
}
} // namespace

TfxHTTPConnection::TfxHTTPConnection(const TMemIniFile* AIniFile)
    : TfxHTTPConnection(THttpConnectionSettings::Read(AIniFile))
{
}

TfxHTTPConnection::TfxHTTPConnection(const THttpConnectionSettings& ASettings)
    : TfxHTTPConnection(ASettings, LibFor(ASettings))
{
}

TfxHTTPConnection::TfxHTTPConnection(const THttpConnectionSettings& ASettings, IfxHttpLibPtr ALib)
    : FSettings(ASettings),
      FConnectTimeoutMs(LimitMs("ConnectTimeout", ASettings.ConnectTimeout, TfxHttpRequest::DefaultConnectTimeout)),
      FStallTimeoutMs(LimitMs("StallTimeout", ASettings.StallTimeout, TfxHttpRequest::DefaultStallTimeout)),
      FLib(std::move(ALib)), FURL(ASettings.URL)
{
    // The first object is kept in FHTTP for inspection and is also idle, so it serves requests too
    // and FMade starts at 1.
    FHTTP = NewRequest();
    FIdle.push_back(FHTTP);
}

TfxHTTPConnection::~TfxHTTPConnection() = default;

IfxHttpRequestPtr TfxHTTPConnection::NewRequest() const
{
    IfxHttpRequestPtr http = NewHttpRequest(FLib);
    ApplyProxy(*http, FSettings);
    http->SetConnectTimeout(FConnectTimeoutMs);
    http->SetStallTimeout(FStallTimeoutMs);
    http->SetCAFile(FSettings.CAFile);
    // Only the counter needs the lock, because any thread that finds no idle object builds its
    // own.
    std::lock_guard lock(FLock);
    ++FMade;
    return http;
}

int TfxHTTPConnection::RequestsInProgress() const
{
    std::lock_guard lock(FLock);
    // Example: 3 objects made and 1 idle means 2 requests are on their way.
    return FMade - int(FIdle.size());
}

QByteArray TfxHTTPConnection::Run(const std::function<QByteArray(IfxHttpRequest&)>& ARequest)
{
    IfxHttpRequestPtr http;
    {
        std::lock_guard lock(FLock);
        // The object returned last is reused first. Objects are never discarded, so their number
        // grows to the most requests ever running at once.
        if (!FIdle.empty()) {
            http = std::move(FIdle.back());
            FIdle.pop_back();
        }
    }
    if (!http)
        http = NewRequest();
    // Back to the idle ones however the request ends.
    struct TGiveBack {
        TfxHTTPConnection* Self;
        IfxHttpRequestPtr& Http;
        ~TGiveBack()
        {
            std::lock_guard lock(Self->FLock);
            Self->FIdle.push_back(std::move(Http));
        }
    } giveBack{this, http};
    // Only the main thread has events to serve; elsewhere the exchange waits
    // without waking up in between.
    http->SetWhileWaiting(ServesEvents() ? std::function<void()>(ServePendingEvents) : std::function<void()>());
    return ARequest(*http);
}

QByteArray TfxHTTPConnection::Send(IfxHttpRequest& AHttp, const std::function<bool(IfxHttpResponsePtr&)>& APost)
{
    IfxHttpResponsePtr response;
    bool ok;
    try {
        ok = APost(response);
    } catch (const std::exception& e) {
        // The transport's own error stays nested (std::rethrow_if_nested).
        if (AHttp.SameError(e, HttpErrorCannotConnect))
            std::throw_with_nested(
                ENError(kNoServerConnection + QStringLiteral("\r\r") + ExceptionMessage(e), E_ABORT_CODE));
        if (AHttp.SameError(e, HttpErrorTls))
            std::throw_with_nested(
                ENError(kNoServerConnection + QStringLiteral("\r\r") + ExceptionMessage(e), kHttpTlsFailureCode));
        if (AHttp.SameError(e, HttpErrorProxyRefused)) {
            const auto* refusal = dynamic_cast<const EHttpProtocolError*>(&e);
            std::throw_with_nested(
                ENError(ExceptionMessage(e), HttpStatusErrorCode(refusal ? refusal->ErrorCode() : 0)));
        }
        // Any other exception passes on unchanged.
        throw;
    }
    if (!ok) {
        // A failed reply from the proxy carries its status as the ENError code. One from the
        // server becomes a plain Exception with the status text, which is empty when there is no
        // response.
        if (response && response->GetFromProxy())
            throw ENError(response->GetStatusText(), HttpStatusErrorCode(response->GetStatusCode()));
        throw Exception(response ? response->GetStatusText() : QString());
    }
    QByteArray data;
    ReadMessageBytes(response->GetDocument(), data);
    return data;
}

QByteArray TfxHTTPConnection::FormRequest(const QString& AMethod, const TfxHttpParams& AParams)
{
    TfxHttpParams params;
    params.SetParam(QStringLiteral("method"), AMethod);
    // method and sessionid come first, then the caller's parameters.
    params.SetParam(QStringLiteral("sessionid"), QString::number(FSessionID.load()));
    params.Append(AParams);
    const QString form = params.GetURLStr();
    return Run([&](IfxHttpRequest& http) {
        // Headers left on this object by an earlier raw request must not go out with a form.
        http.CustomHeaders().clear();
        return Send(http, [&](IfxHttpResponsePtr& r) { return http.PostForm(FURL, form, QString(), r); });
    });
}

QByteArray TfxHTTPConnection::RawRequest(const QString& AMethod, const QByteArray& ABody)
{
    // A raw body has no room for form fields, so the method and the session travel as custom
    // headers.
    const QString session = QString::number(FSessionID.load());
    return Run([&](IfxHttpRequest& http) {
        QStringList& headers = http.CustomHeaders();
        headers.clear();
        headers << QStringLiteral("method=") + AMethod << QStringLiteral("sessionid=") + session;
        return Send(http, [&](IfxHttpResponsePtr& r) { return http.Post(FURL, ABody, QString(), r); });
    });
}

QString TfxHTTPConnection::TextRequest(const QString& AMethod, const TfxHttpParams& AParams)
{
    return QString::fromUtf8(FormRequest(AMethod, AParams));
}

namespace {
TfxHttpParams OneParam(const char* AName, const QVariant& AValue)
{
    TfxHttpParams p;
    p.SetParam(QString::fromLatin1(AName), AValue);
    return p;
}
} // namespace

QByteArray TfxHTTPConnection::ProcessJobUtf8(const QByteArray& ATask, bool ACompress)
{
    // Uncompressed, the task travels as the UTF-8-decoded form field task; compressed, it travels
    // as the raw body.
    if (!ACompress)
        return FormRequest(QStringLiteral("job_process"), OneParam("task", QString::fromUtf8(ATask)));
    QByteArray body = ATask;
    CompressIfLarge(body);
    return RawRequest(QStringLiteral("job_process"), body);
}

int32_t TfxHTTPConnection::StartJob(const QString& ATask)
{
    const QString text = TextRequest(QStringLiteral("job_start"), OneParam("task", ATask));
    return ExtractIntVal(text, QStringLiteral("job_id=\""), QStringLiteral("\""));
}

bool TfxHTTPConnection::CancelJob(int32_t AJob_ID)
{
    const QString text = TextRequest(QStringLiteral("job_cancel"), OneParam("job_id", QString::number(AJob_ID)));
    // Only an ok attribute above 0 counts as cancelled.
    return ExtractIntVal(text, QStringLiteral("ok=\""), QStringLiteral("\"")) > 0;
}

QVariant TfxHTTPConnection::GetJobStatus(int32_t AJob_ID)
{
    // Status, fetch and metadata replies are returned as UTF-8-decoded text, unparsed.
    return TextRequest(QStringLiteral("job_get_status"), OneParam("job_id", QString::number(AJob_ID)));
}

QString TfxHTTPConnection::FetchJob(int32_t AJob_ID)
{
    return TextRequest(QStringLiteral("job_fetch"), OneParam("job_id", QString::number(AJob_ID)));
}

QVariant TfxHTTPConnection::GetMetadata(const QString& AProviderName)
{
    return TextRequest(QStringLiteral("get_metadata"), OneParam("provider_name", AProviderName));
}
