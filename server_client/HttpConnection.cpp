#include "server_client/HttpConnection.h"

#include "common/Compression.h"
#include "common/ENError.h"
#include "common/XmlText.h"
#include "http/HttpErrors.h"
#include "http/HttpRequest.h"
#include "http/IndyHttpLib.h"
#include "http/WinHttpLib.h"
#include "server_client/ServerConfig.h"

#include <QBuffer>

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
    return s;
}

namespace {
IfxHttpLibPtr LibFor(const THttpConnectionSettings& ASettings)
{
    return ASettings.HttpLib.toUpper() == QLatin1String("WINHTTP") ? NewWinHttpLib() : NewIndyHttpLib();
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
    : FHTTP(NewHttpRequest(std::move(ALib))), FURL(ASettings.URL)
{
    ApplyProxy(ASettings);
}

void TfxHTTPConnection::ApplyProxy(const THttpConnectionSettings& ASettings)
{
    const QString enable = ASettings.ProxyEnable.toUpper();
    const bool useProxy =
        enable == QLatin1String("TRUE") || (enable.isEmpty() && !ASettings.ProxyServer.isEmpty());
    if (!useProxy)
        return;
    if (!ASettings.ProxyServer.isEmpty()) {
        FHTTP->SetProxyServer(ASettings.ProxyServer);
        FHTTP->SetProxyPort(ASettings.ProxyPort);
    } else {
        FHTTP->UseSystemProxy();
    }
    const QString auth = ASettings.ProxyAuthentication.toUpper();
    if (auth.isEmpty() || auth == QLatin1String("AUTO")) {
        FHTTP->SetProxyAutoAuth(true);
    } else if (auth == QLatin1String("TRUE") || auth == QLatin1String("MANUAL")) {
        FHTTP->SetProxyAutoAuth(false);
        FHTTP->SetProxyUserName(ASettings.ProxyUser);
        FHTTP->SetProxyPassword(ASettings.ProxyPassword);
    }
}

QByteArray TfxHTTPConnection::Send(const std::function<bool(IfxHttpResponsePtr&)>& APost)
{
    IfxHttpResponsePtr response;
    bool ok;
    try {
        ok = APost(response);
    } catch (const std::exception& e) {
        if (FHTTP->SameError(e, HttpErrorCannotConnect))
            throw ENError(kNoServerConnection + QStringLiteral("\r\r") + ExceptionMessage(e), E_ABORT_CODE);
        throw;
    }
    if (!ok)
        throw Exception(response ? response->GetStatusText() : QString());
    QByteArray data;
    ReadMessageBytes(response->GetDocument(), data);
    return data;
}

QByteArray TfxHTTPConnection::FormRequest(const QString& AMethod, const TfxHttpParams& AParams)
{
    TfxHttpParams params;
    params.SetParam(QStringLiteral("method"), AMethod);
    params.SetParam(QStringLiteral("sessionid"), QString::number(FSessionID.load()));
    params.Append(AParams);
    const QString form = params.GetURLStr();
    std::lock_guard lock(FLock);
    FHTTP->CustomHeaders().clear();
    return Send([&](IfxHttpResponsePtr& r) { return FHTTP->PostForm(FURL, form, QString(), r); });
}

QByteArray TfxHTTPConnection::RawRequest(const QString& AMethod, const QByteArray& ABody)
{
    std::lock_guard lock(FLock);
    QStringList& headers = FHTTP->CustomHeaders();
    headers.clear();
    headers << QStringLiteral("method=") + AMethod << QStringLiteral("sessionid=") + QString::number(FSessionID.load());
    return Send([&](IfxHttpResponsePtr& r) { return FHTTP->Post(FURL, ABody, QString(), r); });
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

QString TfxHTTPConnection::ProcessJob(const QString& ATask, bool ACompress)
{
    if (!ACompress)
        return TextRequest(QStringLiteral("job_process"), OneParam("task", ATask));
    QByteArray body = ATask.toUtf8();
    CompressIfLarge(body);
    return QString::fromUtf8(RawRequest(QStringLiteral("job_process"), body));
}

int32_t TfxHTTPConnection::StartJob(const QString& ATask)
{
    const QString text = TextRequest(QStringLiteral("job_start"), OneParam("task", ATask));
    return ExtractIntVal(text, QStringLiteral("job_id=\""), QStringLiteral("\""));
}

bool TfxHTTPConnection::CancelJob(int32_t AJob_ID)
{
    const QString text = TextRequest(QStringLiteral("job_cancel"), OneParam("job_id", QString::number(AJob_ID)));
    return ExtractIntVal(text, QStringLiteral("ok=\""), QStringLiteral("\"")) > 0;
}

QVariant TfxHTTPConnection::GetJobStatus(int32_t AJob_ID)
{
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
