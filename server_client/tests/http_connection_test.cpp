// The HTTP connection against the emulator: compression both ways across the
// 8192-byte boundary, transport faults, an unreachable server, proxy set-up.

#include "common/ENError.h"
#include "common/Log.h"
#include "common/XmlElement.h"
#include "common/XmlNodes.h"
#include "common/tests/LogInFolder.h"
#include "server_client/NServerError.h"
#include "server_client/NServerErrorHandlers.h"
#include "server_client/NServerTask.h"
#include "server_client/tests/support/EmulatorFixture.h"

#include <QFile>
#include <QJsonArray>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The text goes out as the DATA parameter of the echo task and comes back as the DATA CDATA text,
// so a full round trip must return the input unchanged.
QString EchoData(TNServer& AServer, const QString& AData)
{
    INServerTaskPtr task = GetNServerTaskIntf(&AServer, 1, QStringLiteral("TEST"), QStringLiteral("echo"));
    task->SetTaskParam(QStringLiteral("DATA"), AData);
    return GetTagCDataText(task->ExecXML(), QStringLiteral("DATA"));
}

// A loopback port nobody listens on.
quint16 ClosedPort()
{
    // Binding to port 0 lets the system pick a free loopback port; closing the socket right away
    // leaves that port with no listener, so connecting to it is refused.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

// The scenario holds one fault entry for job_process calls of TEST, to occur ACount times.
QJsonObject FaultScenario(const char* AFault, int ACount)
{
    QJsonArray faults;
    faults.append(QJsonObject{{"method", "job_process"}, {"component", "TEST"}, {"fault", AFault}, {"count", ACount}});
    return QJsonObject{{"faults", faults}};
}

} // namespace

class HttpConnectionTest : public EmulatorFixture {};

TEST_F(HttpConnectionTest, CompressionBothWaysAcrossTheBoundary)
{
    StartServer();
    FServer.OpenNoBody();
    // Task texts just below, at and above 8192 bytes (Cyrillic letters take
    // two bytes), with client and server compression on and off.
    for (bool client : {true, false}) {
        for (bool server : {true, false}) {
            TNServer session;
            InitSession(session);
            // Compression is set on a fresh session before it opens, once for each of the four on
            // and off combinations.
            session.SetCompression(client, server);
            session.OpenNoBody();
            for (int size : {100, 8150, 8200, 30000}) {
                // Each U+0436 takes two UTF-8 bytes and an odd size adds one "x", so the text is
                // size bytes long: 8150 and 8200 lie on either side of 8192.
                const QString data = QString(size / 2, QChar(0x0436)) + QString(size % 2, QLatin1Char('x'));
                ASSERT_EQ(EchoData(session, data), data) << size << client << server;
            }
            // Each session ends with a logout before the next combination opens its own.
            session.Close(true);
        }
    }
}

TEST_F(HttpConnectionTest, UnreachableServerIsEAbort)
{
    THttpConnectionSettings settings;
    settings.URL = QStringLiteral("http://127.0.0.1:%1/").arg(ClosedPort());
    TfxHTTPConnection connection(settings);
    try {
        // A refused connection raises ENError with the abort code, marked as an invalid server
        // connection, whose message starts with the no-connection text and two CRs.
        connection.ProcessJob(QStringLiteral("<X/>"), true);
        FAIL();
    } catch (const ENError& e) {
        EXPECT_EQ(e.Code(), E_ABORT_CODE);
        EXPECT_TRUE(e.IsServerConnectionInvalid());
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Нет соединения с сервером приложений.\r\r")))
            << e.Message().toStdString();
    }
    // A job status request to the same closed port raises as well.
    EXPECT_THROW(connection.GetJobStatus(1), ENError);
}

TEST_F(HttpConnectionTest, ReconnectHandlerRerunsTheJob)
{
    StartServer();
    FServer.OpenNoBody();
    const quint16 port = FAppServer->Port();
    FAppServer->Stop();

    // First question: the server comes back on the same port and the user says yes.
    int questions = 0;
    // Decide runs for each dialog; it starts a new server on the old port before answering yes, so
    // the retried request finds one.
    FUI->Decide = [&](const TShownDialog& d) {
        ++questions;
        EXPECT_EQ(d.Text, QStringLiteral("Нет соединения с сервером приложений.\r\rПопробовать восстановить?"));
        AppServerOptions options;
        options.extraArguments = {QStringLiteral("--port"), QString::number(port)};
        FAppServer = std::make_unique<AppServerProcess>(options);
        return int(mrYes);
    };
    // A request allowed without a session, so the new server can answer it.
    INServerTaskPtr task =
        GetNServerTaskIntf(&FServer, 1, QStringLiteral("SESSIONPROVIDER"), QStringLiteral("check_sessions_count"));
    task->SetTaskAttr(QStringLiteral("LOGIN"), QStringLiteral("ivanov"));
    // One question and one retry are enough to get the new server's answer.
    const TXmlNode reply = task->ExecXML();
    EXPECT_EQ(questions, 1);
    // The new server process has no sessions, so it reports none for the login.
    EXPECT_EQ(reply.Attribute(QStringLiteral("session_already_exists")).toString(), "0");
}

TEST_F(HttpConnectionTest, ReconnectRefusedRaisesHandledAbort)
{
    StartServer();
    FServer.OpenNoBody();
    FAppServer->Stop();
    // Answering no ends the recovery: the task raises EAbort after exactly one dialog.
    FUI->Answer(mrNo);
    EXPECT_THROW(EchoData(FServer, QStringLiteral("x")), EAbort);
    ASSERT_EQ(FUI->Shown().size(), 1u);

    // While a recovery dialog is open, a second one does not open: the error is raised.
    ASSERT_TRUE(FServer.AcquireInteractive());
    try {
        EchoData(FServer, QStringLiteral("x"));
        FAIL();
    } catch (const ENError& e) {
        EXPECT_EQ(e.Code(), E_ABORT_CODE);
    }
    FServer.EnableInteractive();
    EXPECT_EQ(FUI->Shown().size(), 1u);
}

TEST_F(HttpConnectionTest, LogoutWithTheServerGoneLogsTheErrorsText)
{
    LogInFolder logFolder(FDir.filePath(QStringLiteral("data")));
    StartServer();
    FServer.OpenNoBody();
    FAppServer->Stop();
    QString message;
    try {
        // Close(true) logs out; with the server stopped the logout fails, the session still ends
        // inactive and the error reaches the caller.
        FServer.Close(true);
        FAIL() << "the logout went through";
    } catch (const std::exception& e) {
        message = GetErrorMessage(e);
    }
    EXPECT_FALSE(FServer.Active());
    // The whole message is matched: the no-connection text, the socket error line, the port and a
    // connect time whose number of milliseconds varies, hence the \d+.
    const QRegularExpression whole(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(QStringLiteral("Нет соединения с сервером приложений.\n\nSocket Error # 10061\n"
                                                  "Failed to connect to 127.0.0.1 port %1 after ")
                                       .arg(FAppServer->Port())) +
        QStringLiteral("\\d+ ms: Couldn't connect to server")));
    EXPECT_TRUE(whole.match(message).hasMatch()) << message.toStdString();

    QFile log(LogFileName());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString content = QString::fromUtf8(log.readAll());
    // The log must end with a logout error line that carries the same message and a CRLF.
    EXPECT_TRUE(content.endsWith(QStringLiteral("18.06.2020 12:00:00 NServer logout error: ") + message +
                                 QStringLiteral("\r\n")))
        << content.toStdString();
    // The raw ERROR element of the reply must not reach the log.
    EXPECT_FALSE(content.contains(QStringLiteral("<ERROR"))) << content.toStdString();
}

TEST_F(HttpConnectionTest, TransportFaultsAreReportedOnceAndSessionGoesOn)
{
    for (const char* fault : {"http500", "bad_gzip", "drop"}) {
        StartServer(FaultScenario(fault, 1));
        FServer.OpenNoBody();
        FUI->Clear();
        // The 9000-byte task is above 8192 bytes; the fault raises ENError once, shows no dialog,
        // and the next echo on the same session succeeds.
        EXPECT_THROW(EchoData(FServer, QString(9000, QLatin1Char('a'))), ENError) << fault;
        EXPECT_TRUE(FUI->Shown().empty()) << fault;
        EXPECT_EQ(EchoData(FServer, QStringLiteral("ok")), "ok") << fault;
        // The session and server are stopped so that the next fault starts with a new scenario.
        FServer.Done();
        FAppServer.reset();
    }
}

TEST_F(HttpConnectionTest, JobMethodsAndBadReplies)
{
    StartServer();
    FServer.OpenNoBody();
    auto http = std::dynamic_pointer_cast<TfxHTTPConnection>(FServer.Connection());
    // An unknown job's status raises, while cancelling it returns false.
    EXPECT_THROW(http->GetJobStatus(987654).toString(), Exception);
    // An unknown job: job_cancel answers ok="0".
    EXPECT_FALSE(http->CancelJob(987654));
    // StartJob reads job_id out of the reply text.
    INServerTaskPtr task = GetNServerTaskIntf(&FServer, 1, QStringLiteral("TEST"), QStringLiteral("run"));
    // A 5000 ms job stays running long enough to be cancelled.
    task->SetTaskAttr(QStringLiteral("duration_ms"), 5000);
    // The trust code is computed from the document, so it has to be set after every other
    // attribute.
    task->SetTaskAttr(QStringLiteral("TRUST_CODE"), TaskTrustCode(task->GetDoc()));
    const int job = http->StartJob(task->GetXML());
    EXPECT_GT(job, 0);
    EXPECT_TRUE(http->CancelJob(job));
    // Fetching a cancelled job gives an "error:" reply text rather than an exception.
    EXPECT_TRUE(http->FetchJob(job).startsWith("error:"));
}

TEST(HttpConnectionProxy, SettingsTable)
{
    struct Case {
        QString Enable, Server, Auth;
        QString ExpectServer;
        bool ExpectAuto;
        QString ExpectUser;
    };
    // An enable value of FALSE turns the proxy off and an empty one turns it on with automatic
    // authentication; "true" and "TRUE" both turn it on; manual or TRUE authentication passes the
    // user, basic passes none, and Auto picks automatic.
    const Case cases[] = {
        {"FALSE", "proxy.local", "", "", false, ""},
        {"", "proxy.local", "", "proxy.local", true, ""},
        {"true", "proxy.local", "manual", "proxy.local", false, "u"},
        {"TRUE", "proxy.local", "TRUE", "proxy.local", false, "u"},
        {"TRUE", "proxy.local", "basic", "proxy.local", false, ""},
        {"TRUE", "proxy.local", "Auto", "proxy.local", true, ""},
    };
    for (const Case& c : cases) {
        THttpConnectionSettings s;
        s.URL = QStringLiteral("http://127.0.0.1:1/");
        s.ProxyEnable = c.Enable;
        s.ProxyServer = c.Server;
        s.ProxyPort = QStringLiteral("3128");
        s.ProxyAuthentication = c.Auth;
        s.ProxyUser = QStringLiteral("u");
        s.ProxyPassword = QStringLiteral("p");
        TfxHTTPConnection connection(s);
        IfxHttpRequestPtr r = connection.Request();
        EXPECT_EQ(r->ProxyServer(), c.ExpectServer) << c.Enable.toStdString() << c.Auth.toStdString();
        EXPECT_EQ(r->ProxyAutoAuth(), c.ExpectAuto) << c.Enable.toStdString() << c.Auth.toStdString();
        EXPECT_EQ(r->ProxyUserName(), c.ExpectUser) << c.Enable.toStdString() << c.Auth.toStdString();
        // The proxy port is set only when a proxy server is.
        EXPECT_EQ(r->ProxyPort(), c.ExpectServer.isEmpty() ? QString() : QStringLiteral("3128"));
    }
}
