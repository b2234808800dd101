/*
 * Implements the session with the application server. Init picks an HTTP or CORBA connection from
 * the configuration. Open and OpenCert log in through session tasks and put the returned session
 * ID on the connection, and Close logs out and disconnects. The job forwarders check first that a
 * connection exists. The default session is a static built-in object unless SetDefaultServer puts
 * another in its place. Design-time helpers build a configuration and log in with a stored
 * account, so a form designer can reach a server without the program's start-up.
 */
#include "server_client/NServer.h"

#include "server_client/CorbaIntf.h"

#include "common/ClientIniParams.h"
#include "common/ENError.h"
#include "common/IniFile.h"
#include "common/Password.h"
#include "common/UserInterface.h"
#include "common/SystemUtils.h"
#include "server_client/DesignAccount.h"
#include "server_client/HttpConnection.h"
#include "server_client/NServerTask.h"
#include "server_client/ServerConfig.h"
#include "server_client/TextConvert.h"

#include <QFileInfo>
#include <QSysInfo>

namespace {

// The provider of the session tasks: login, certificate login, session count and logout.
const QString kSessionProvider = QStringLiteral("SESSIONPROVIDER");

TNServer* gDefaultServer = nullptr;

TNServer& BuiltInDefaultServer()
{
    // Built on first use and kept for the process's life.
    static TNServer server;
    return server;
}

INServerTaskPtr SessionTask(TNServer* AServer, const QString& AAction)
{
    return GetNServerTaskIntf(AServer, 1, kSessionProvider, AAction);
}

} // namespace

TNServer::TNServer() = default;

// Destroying a session logs out quietly and drops the connection.
TNServer::~TNServer()
{
    Done();
}

QString TNServer::GetServerMode(const TMemIniFile* AIniFile)
{
    return ServerConfigValue(AIniFile, QStringLiteral("SERVER"), QStringLiteral("ServerMode")).toUpper();
}

void TNServer::Init(INServerConnectionPtr AIntf)
{
    // Re-initializing ends the current session first, so a replaced connection never stays logged
    // in.
    Done();
    FIntf = std::move(AIntf);
}

void TNServer::Init(const TMemIniFile* AIniFile)
{
    // Any mode other than HTTP, an empty one included, selects CORBA.
    if (GetServerMode(AIniFile) == QLatin1String("HTTP"))
        Init(std::make_shared<TfxHTTPConnection>(AIniFile));
    else
        Init(std::make_shared<TCorbaIntf>(AIniFile));
    const QString section = QStringLiteral("SERVER");
    // These options are read after the connection is made and replace any values that
    // SetCompression gave earlier.
    FClientCompression = ServerConfigOption(AIniFile, section, QStringLiteral("ClientCompression"));
    FServerCompression = ServerConfigOption(AIniFile, section, QStringLiteral("ServerCompression"));
    FInteractive = ServerConfigOption(AIniFile, section, QStringLiteral("Interactive"));
}

void TNServer::Done()
{
    // Close(false) keeps logout and disconnect failures from escaping; the connection is released
    // even when no session was active.
    Close(false);
    FIntf.reset();
}

void TNServer::CheckInit() const
{
    CheckServerInit(this);
}

void CheckServerInit(const TNServer* AServer)
{
    // Both a null session and a session without a connection raise.
    if (!AServer || !AServer->Initialized())
        throw Exception(QStringLiteral("Server connection is not initialized"));
}

void TNServer::CheckActive() const
{
    if (!FActive)
        throw Exception(QStringLiteral("Server connection not active"));
}

void TNServer::CheckInactive() const
{
    if (FActive)
        throw Exception(QStringLiteral("Server connection already active"));
}

void TNServer::Open(const QString& AUserName, const QString& APassword, int64_t ABudget_ID, TDateTime AWorkDate)
{
    Open(AUserName, APassword, QString(), ABudget_ID, AWorkDate);
}

void TNServer::Open(const QString& AUserName, const QString& APassword, const QString& ANewPassword, int64_t ABudget_ID,
                    TDateTime AWorkDate)
{
    // An empty new password stays empty rather than being encoded, which OpenEncoded reads as no
    // password change.
    OpenEncoded(AUserName, EncodePassword(APassword), ANewPassword.isEmpty() ? QString() : EncodePassword(ANewPassword),
                ABudget_ID, AWorkDate);
}

void TNServer::OpenEncoded(const QString& AUserName, const QString& APasswordDigest, const QString& ANewPasswordDigest,
                           int64_t ABudget_ID, TDateTime AWorkDate)
{
    // The active check comes before Init, so an open session is never re-initialized by a second
    // login.
    CheckInactive();
    // With a null file, Init reads the client configuration.
    if (!Initialized())
        Init(static_cast<const TMemIniFile*>(nullptr));
    try {
        FIntf->Connect(AUserName, false);
        // The session count is checked by login alone, with empty certificate fields; it may ask
        // the user or raise Abort.
        CheckSessions(AUserName, QString(), QString());

        INServerTaskPtr task = SessionTask(this, QStringLiteral("login"));
        task->SetTaskAttr(QStringLiteral("LOGIN"), AUserName);
        task->SetTaskAttr(QStringLiteral("PASSWORD"), APasswordDigest);
        if (!ANewPasswordDigest.isEmpty())
            task->SetTaskAttr(QStringLiteral("NEW_PASSWORD"), ANewPasswordDigest);
        task->SetTaskAttr(QStringLiteral("BUDGET_ID"), QString::number(ABudget_ID));
        task->SetTaskAttr(QStringLiteral("CURDATE"), LoginDateText(AWorkDate));
        const TXmlNode reply = task->ExecXML();
        FSessionID = StrToInt64(reply.Attribute(QStringLiteral("SESSION_ID")).toString());
        FUserName = AUserName;
        FBudget_ID = ABudget_ID;
        FWorkDate = AWorkDate;

        // The connection carries the ID on later requests. The session counts as active only after
        // the whole reply has been read.
        FIntf->SetSessionID(FSessionID);
        FActive = true;
    } catch (...) {
        FActive = false;
        FIntf->Disconnect();
        throw;
    }
}

void TNServer::OpenCert(const QString& AUserName, const QString& AKeyPhrase, const QString& ASignedPhrase,
                        const QString& ACertSN, const QString& ACertIssuerSN, const QString& ACertEncodedBlob,
                        int64_t ABudget_ID, TDateTime AWorkDate)
{
    CheckInactive();
    if (!Initialized())
        Init(static_cast<const TMemIniFile*>(nullptr));
    try {
        FIntf->Connect(AUserName, true);

        // The certificate is verified on the server before the session count is checked, so a
        // rejected certificate fails before the user is asked anything.
        INServerTaskPtr verify = GetNServerTaskIntf(this, 1, QStringLiteral("PUBLIC"), QStringLiteral("verify_cert"));
        verify->SetTaskAttr(QStringLiteral("signFormat"), QStringLiteral("0"));
        verify->SetTaskAttr(QStringLiteral("cert"), ACertEncodedBlob);
        verify->ExecSync();

        // Checked by certificate serial and issuer, with an empty login.
        CheckSessions(QString(), ACertSN, ACertIssuerSN);

        INServerTaskPtr task = SessionTask(this, QStringLiteral("crtlogin"));
        task->SetTaskAttr(QStringLiteral("LOGIN"), AUserName);
        task->SetTaskAttr(QStringLiteral("KEYPHRASE"), AKeyPhrase);
        task->SetTaskAttr(QStringLiteral("SIGNEDPHRASE"), ASignedPhrase);
        task->SetTaskAttr(QStringLiteral("CERTSN"), ACertSN);
        task->SetTaskAttr(QStringLiteral("CERTISSUERSN"), ACertIssuerSN);
        task->SetTaskAttr(QStringLiteral("CERTIFICATE"), ACertEncodedBlob);
        task->SetTaskAttr(QStringLiteral("BUDGET_ID"), QString::number(ABudget_ID));
        task->SetTaskAttr(QStringLiteral("CURDATE"), LoginDateText(AWorkDate));
        const TXmlNode reply = task->ExecXML();
        FSessionID = StrToInt64(reply.Attribute(QStringLiteral("SESSION_ID")).toString());
        // The user name is taken from the reply, not from AUserName as in the password login.
        FUserName = reply.Attribute(QStringLiteral("USER_NAME")).toString();
        FBudget_ID = ABudget_ID;
        FWorkDate = AWorkDate;

        FIntf->SetSessionID(FSessionID);
    } catch (...) {
        FIntf->Disconnect();
        throw;
    }
    // Set only after every step above has succeeded.
    FActive = true;
}

void TNServer::CheckSessions(const QString& ALogin, const QString& ACertSN, const QString& ACertIssuerSN)
{
    INServerTaskPtr task = SessionTask(this, QStringLiteral("check_sessions_count"));
    task->SetTaskAttr(QStringLiteral("LOGIN"), ALogin);
    task->SetTaskAttr(QStringLiteral("CERTSN"), ACertSN);
    task->SetTaskAttr(QStringLiteral("CERTISSUERSN"), ACertIssuerSN);
    const TXmlNode reply = task->ExecXML();
    // Any value other than "1" means there is no open session, and the login goes on.
    if (reply.Attribute(QStringLiteral("session_already_exists")).toString() != QLatin1String("1"))
        return;
    // A non-empty login selects the login wording and names the user by login; otherwise the
    // certificate's serial number names the user.
    const bool byLogin = !ALogin.isEmpty();
    const QString word = byLogin ? QStringLiteral("логином") : QStringLiteral("сертификатом");
    const QString subject = byLogin ? ALogin : ACertSN;
    // A value of "0" refuses the login with ENError code -1; any other value asks the user whether
    // the old session may be closed.
    if (reply.Attribute(QStringLiteral("can_overwrite_session")).toString() == QLatin1String("0"))
        throw ENError(QStringLiteral("Для пользователя с %1 '%2' уже существует открытая сессия. "
                                     "Вход в систему невозможен.")
                          .arg(word, subject),
                      -1);
    const QString question = QStringLiteral("Для пользователя с %1 '%2' уже существует открытая сессия, которая "
                                            "будет закрыта в случае создания новой. Продолжить с закрытием старой "
                                            "сессии?")
                                 .arg(word, subject);
    // Declining raises Abort, which the login's catch turns into a disconnect.
    if (UI().MessageDlg(question, TMsgDlgType::mtConfirmation, mbYes | mbNo) != mrYes)
        Abort();
}

void TNServer::Close(bool ARaiseMode)
{
    // Closing an inactive session does nothing, not even a disconnect.
    if (!FActive)
        return;
    std::exception_ptr failure;
    // A lock is held for the logout, so AcquireInteractive refuses meanwhile. Every failure below
    // is caught, so EnableInteractive always releases it.
    DisableInteractive();
    try {
        FIntf->PrepareLogout();
        INServerTaskPtr task = SessionTask(this, QStringLiteral("logout"));
        task->SetTaskAttr(QStringLiteral("SESSION_ID"), QString::number(FSessionID));
        try {
            task->ExecSync();
        } catch (const std::exception& e) {
            // Logout errors are logged here and then handed to the outer catch.
            ServerLog(QStringLiteral("NServer logout error: ") + GetErrorMessage(e));
            throw;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        // Disconnect is tried even after a failed logout; its own error is kept only when the
        // logout succeeded.
        FIntf->Disconnect();
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    EnableInteractive();
    // The session is inactive afterwards whatever failed.
    FActive = false;
    // Only a caller that asks with ARaiseMode sees the first failure.
    if (failure && ARaiseMode)
        std::rethrow_exception(failure);
}

void TNServer::OpenNoBody()
{
    // An active session already logged in as nobody, in any letter case, is kept. Otherwise the
    // current session is closed, and nobody logs in with an empty password, budget 0 and the date
    // from Date().
    if (FActive && FUserName.toLower() == QLatin1String("nobody"))
        return;
    Close(false);
    Open(QStringLiteral("nobody"), QString(), 0, Date());
}

void TNServer::InitForDesign()
{
    // A form designer runs without the program's start-up: the configuration
    // comes from the developers' client folder, else a local CORBA server.
    const QString name = IniFileName();
    QString path;
    // Only the configuration's file name is kept; it is looked for in a fixed developers' folder.
    if (!name.isEmpty())
        path = QStringLiteral("x:\\build\\client\\") + QFileInfo(name).fileName();
    TMemIniFile ini;
    if (!path.isEmpty() && QFileInfo::exists(path)) {
        ini = TMemIniFile(path);
    } else {
        // This in-memory configuration selects CORBA on this machine's host name with a fixed
        // port.
        ini.WriteString(QStringLiteral("SERVER"), QStringLiteral("ServerMode"), QStringLiteral("CORBA"));
        ini.WriteString(QStringLiteral("CORBA"), QStringLiteral("Server"),
                        QSysInfo::machineHostName() + QStringLiteral(":2001"));
    }
    Init(&ini);
}

void TNServer::OpenForDesign()
{
    // Close(true) raises any logout failure of the earlier session before the design login starts.
    Close(true);
    if (!Initialized())
        InitForDesign();
    const TDesignAccount account = ReadDesignAccount();
    OpenEncoded(account.UserName, account.PasswordDigest, QString(), 0, Date());
}

bool TNServer::AcquireInteractive()
{
    // Succeeds only when no lock is held, and then takes one. DisableInteractive adds a lock
    // whatever the count, so each acquire or disable needs one EnableInteractive.
    if (FInteractiveLockCount != 0)
        return false;
    ++FInteractiveLockCount;
    return true;
}

void TNServer::DisableInteractive()
{
    ++FInteractiveLockCount;
}

void TNServer::EnableInteractive()
{
    --FInteractiveLockCount;
}

QString TNServer::ConnectionMode() const
{
    // Gives empty text rather than raising when there is no connection.
    return FIntf ? FIntf->GetConnectionMode() : QString();
}

QString TNServer::ProcessJob(const QString& ATask)
{
    CheckInit();
    // Of the forwarders, only ProcessJob passes the client compression option.
    return FIntf->ProcessJob(ATask, FClientCompression);
}

int32_t TNServer::StartJob(const QString& ATask)
{
    CheckInit();
    return FIntf->StartJob(ATask);
}

bool TNServer::CancelJob(int32_t AJob_ID)
{
    CheckInit();
    return FIntf->CancelJob(AJob_ID);
}

QString TNServer::FetchJob(int32_t AJob_ID)
{
    CheckInit();
    return FIntf->FetchJob(AJob_ID);
}

TNServerJobStatus TNServer::GetJobStatus(int32_t AJob_ID)
{
    CheckInit();
    return TNServerJobStatus::FromReply(FIntf->GetJobStatus(AJob_ID));
}

INServerJobPtr TNServer::ExecJob(const TXmlNode& ADoc, bool AWait, const TNServerJobResultProc& AResultProc)
{
    INServerJobPtr job = NewNServerJob(this, ADoc, NSJ_SEND_IN_CALLER);
    // The job is returned even when the caller does not wait, so the caller can keep hold of it.
    job->RunJob(AWait, AResultProc);
    return job;
}

TNServer* DefaultServer()
{
    return gDefaultServer ? gDefaultServer : &BuiltInDefaultServer();
}

TNServer* SetDefaultServer(TNServer* AServer)
{
    // Read through DefaultServer, so the previous session is the built-in one when none was set,
    // and never null.
    TNServer* previous = DefaultServer();
    gDefaultServer = AServer;
    return previous;
}

QString LoginDateText(TDateTime AValue)
{
    const double days = double(AValue);
    // The whole days hold the date and the fraction holds the time. Any value below 1.0 counts as
    // having no date, so 0.5 gives "12:00:00.000". A whole number of at least 1 gives the date
    // alone, and a value with both parts gives the date, "T", then the time.
    const bool hasDate = days >= 1.0;
    int h, m, s, ms;
    DecodeTime(AValue, h, m, s, ms);
    const bool hasTime = h || m || s || ms;
    QString text;
    if (hasDate)
        text = FormatDateTime(QStringLiteral("yyyy-mm-dd"), AValue);
    // A value of exactly 0 has neither part and still gives "00:00:00.000", so the text is never
    // empty.
    if (hasTime || !hasDate) {
        if (!text.isEmpty())
            text += QLatin1Char('T');
        text += FormatDateTime(QStringLiteral("hh:nn:ss.zzz"), AValue);
    }
    return text;
}
