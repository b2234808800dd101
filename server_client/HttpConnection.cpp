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
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <thread>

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
    return ASettings.HttpLib.toUpper() == QLatin1String("WINHTTP") ? NewWinHttpLib() : NewIndyHttpLib();
}

// A time limit written in seconds ("30", "0.5"); empty: ADefaultMs; 0: none.
int LimitMs(const char* AKey, const QString& AValue, int ADefaultMs)
{
    const QString text = AValue.trimmed();
    if (text.isEmpty())
        return ADefaultMs;
    bool ok = false;
    const double seconds = text.toDouble(&ok);
    if (!ok || !std::isfinite(seconds) || seconds < 0)
        throw EConvertError(QStringLiteral("Неверное значение параметра %1 (раздел HTTP): \"%2\". Ожидается число секунд.")
                                .arg(QString::fromLatin1(AKey), AValue));
    return int(std::min(std::ceil(seconds * 1000.0), double(INT_MAX)));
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
    ApplyLimits(ASettings);
    FHTTP->SetCAFile(ASettings.CAFile);
}

void TfxHTTPConnection::ApplyLimits(const THttpConnectionSettings& ASettings)
{
    FHTTP->SetConnectTimeout(LimitMs("ConnectTimeout", ASettings.ConnectTimeout, TfxHttpRequest::DefaultConnectTimeout));
    FHTTP->SetStallTimeout(LimitMs("StallTimeout", ASettings.StallTimeout, TfxHttpRequest::DefaultStallTimeout));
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

// The thread that runs the main thread's requests of one connection, one
// after the other.
class TTransferThread {
public:
    ~TTransferThread()
    {
        {
            std::lock_guard lock(FMutex);
            FStop = true;
        }
        FWake.notify_all();
        if (FThread.joinable())
            FThread.join();
    }

    void Post(std::function<void()> AJob)
    {
        std::lock_guard lock(FMutex);
        if (!FThread.joinable())
            FThread = std::thread([this] { Loop(); });
        FJobs.push_back(std::move(AJob));
        FWake.notify_one();
    }

private:
    void Loop()
    {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(FMutex);
                FWake.wait(lock, [&] { return FStop || !FJobs.empty(); });
                if (FJobs.empty())
                    return;
                job = std::move(FJobs.front());
                FJobs.pop_front();
            }
            job();
        }
    }

    std::mutex FMutex;
    std::condition_variable FWake;
    std::deque<std::function<void()>> FJobs;
    bool FStop = false;
    std::thread FThread;
};

TfxHTTPConnection::~TfxHTTPConnection() = default;

QByteArray TfxHTTPConnection::Run(const std::function<QByteArray()>& ARequest)
{
    if (!QCoreApplication::instance() || !IsMainThread()) {
        std::lock_guard lock(FLock);
        return ARequest();
    }
    // The main thread serves events until the transfer is over; a request
    // sent by one of those events nests its own wait and queues behind this
    // one. Socket notifiers (other connections, the end-of-session signal)
    // wait until the request is over, as they did while a request blocked:
    // what they start must not run in the middle of this caller's work.
    struct TTransfer {
        std::atomic<bool> Done{false};
        QByteArray Result;
        std::exception_ptr Error;
    };
    auto transfer = std::make_shared<TTransfer>();
    if (!FTransfer)  // only the main thread comes here
        FTransfer = std::make_unique<TTransferThread>();
    FTransfer->Post([this, transfer, &ARequest] {
        try {
            std::lock_guard lock(FLock);
            transfer->Result = ARequest();
        } catch (...) {
            transfer->Error = std::current_exception();
        }
        transfer->Done = true;
        // Wakes the waiting loop below (or one nested in it).
        QMetaObject::invokeMethod(QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
    });
    while (!transfer->Done)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents |
                                        QEventLoop::ExcludeSocketNotifiers);
    if (transfer->Error)
        std::rethrow_exception(transfer->Error);
    return transfer->Result;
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
        if (FHTTP->SameError(e, HttpErrorTls))
            throw ENError(kNoServerConnection + QStringLiteral("\r\r") + ExceptionMessage(e), kHttpTlsFailureCode);
        if (FHTTP->SameError(e, HttpErrorProxyRefused)) {
            const auto* refusal = dynamic_cast<const EHttpProtocolError*>(&e);
            throw ENError(ExceptionMessage(e), HttpStatusErrorCode(refusal ? refusal->ErrorCode() : 0));
        }
        throw;
    }
    if (!ok) {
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
    params.SetParam(QStringLiteral("sessionid"), QString::number(FSessionID.load()));
    params.Append(AParams);
    const QString form = params.GetURLStr();
    return Run([&] {
        FHTTP->CustomHeaders().clear();
        return Send([&](IfxHttpResponsePtr& r) { return FHTTP->PostForm(FURL, form, QString(), r); });
    });
}

QByteArray TfxHTTPConnection::RawRequest(const QString& AMethod, const QByteArray& ABody)
{
    const QString session = QString::number(FSessionID.load());
    return Run([&] {
        QStringList& headers = FHTTP->CustomHeaders();
        headers.clear();
        headers << QStringLiteral("method=") + AMethod << QStringLiteral("sessionid=") + session;
        return Send([&](IfxHttpResponsePtr& r) { return FHTTP->Post(FURL, ABody, QString(), r); });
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
