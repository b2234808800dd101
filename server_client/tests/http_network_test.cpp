// The HTTP connection in a customer's network: its settings of section HTTP
// (CA file, time limits), nginx terminating TLS in front of the emulator,
// squid between client and server, a frozen server, and the main thread
// serving events while a request waits.

#include "common/ENError.h"
#include "common/IniFile.h"
#include "common/XmlElement.h"
#include "common/XmlNodes.h"
#include "http/HttpRequest.h"
#include "server_client/NServerJob.h"
#include "server_client/NServerTask.h"
#include "server_client/tests/support/EmulatorFixture.h"
#include "server_client/tests/support/TestTasks.h"
#include "tools/testkit/NginxServer.h"
#include "tools/testkit/SquidProxy.h"
#include "tools/testkit/TestPki.h"

#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <optional>
#include <thread>

namespace {

// Tests the HTTP connection against the emulator as a customer's network would run it. Settings
// come from section HTTP text or from a THttpConnectionSettings struct, and both paths are
// checked: CA file, time limits, nginx in front for TLS, squid with Basic authentication and the
// environment proxy, a server that stalls, and the main thread serving events during a request.
// The fixture creates two unrelated test PKIs once per suite inside one temporary folder. Each
// test starts the emulator first, sometimes with a fault scenario, then checks the ENError code
// and message and the dialogs FUI recorded. kNoConnection is the prefix that every failure message
// to reach the server starts with.
const QString kNoConnection = QStringLiteral("Нет соединения с сервером приложений.\r\r");

// Runs an echo task through the given session with ExecXML and returns the CDATA of the reply's
// DATA element, so a round trip is proved by getting the input back.
QString EchoData(TNServer& AServer, const QString& AData)
{
    return GetTagCDataText(EchoTask(AServer, AData)->ExecXML(), QStringLiteral("DATA"));
}

// Builds an emulator fault scenario that stalls job_process calls of component TEST for AStallMs
// each, for the first ACount such calls only. For example, StallScenario(60000, 3) leaves the
// first three TEST tasks unanswered for a minute, and later ones are answered normally.
QJsonObject StallScenario(int AStallMs, int ACount = 1)
{
    QJsonArray faults;
    faults.append(QJsonObject{{"method", "job_process"},
                              {"component", "TEST"},
                              {"fault", "stall"},
                              {"stall_ms", AStallMs},
                              {"count", ACount}});
    return QJsonObject{{"faults", faults}};
}

// What a call raises: the ENError's code and message.
struct TRaised {
    bool Raised = false;
    int Code = 0;
    QString Message;
};

// Only ENError is caught and recorded. Any other exception class passes through and fails the
// test, so a wrong class is never mistaken for the expected one. When the call returns normally,
// Raised stays false and Code stays 0.
TRaised RaisedBy(const std::function<void()>& ACall)
{
    TRaised r;
    try {
        ACall();
    } catch (const ENError& e) {
        r = {true, e.Code(), e.Message()};
    }
    return r;
}

} // namespace

class HttpNetworkTest : public EmulatorFixture {
protected:
    // FOtherPki gets its own folder and CA name, so certificates issued by one PKI do not verify
    // against the other's CA file. The refusal cases depend on this.
    static void SetUpTestSuite()
    {
        FFolder = new QTemporaryDir;
        FPki = new TestPki(MakeTestPki(FFolder->filePath(QStringLiteral("trusted"))));
        FOtherPki = new TestPki(MakeTestPki(FFolder->filePath(QStringLiteral("other")), QStringLiteral("Other CA")));
    }
    // The folder is deleted last, after the PKI objects whose files lie inside it.
    static void TearDownTestSuite()
    {
        delete FOtherPki;
        delete FPki;
        delete FFolder;
    }

    // nginx terminating TLS for "localhost" in front of the running emulator.
    std::unique_ptr<NginxServer> TlsFront() const
    {
        // The emulator's port is read when this is called, so a test calls StartServer before
        // TlsFront. nginx serves FPki's certificate and forwards every path to that port.
        return std::make_unique<NginxServer>(
            NginxOptions{FPki->certFile, FPki->keyFile,
                         QStringLiteral("location / { proxy_pass http://127.0.0.1:%1; }").arg(FAppServer->Port())});
    }
    // A session over the connection that the configuration text describes.
    void InitFromIni(TNServer& AServer, const QString& AHttpSection) const
    {
        // A fixed "[SERVER] ServerMode=HTTP" header is put in front, so AHttpSection holds only
        // key=value lines of section HTTP.
        const TMemIniFile ini =
            TMemIniFile::FromText(QStringLiteral("[SERVER]\nServerMode=HTTP\n[HTTP]\n") + AHttpSection);
        AServer.Init(&ini);
    }

    static QTemporaryDir* FFolder;
    static TestPki* FPki;
    static TestPki* FOtherPki;
};

QTemporaryDir* HttpNetworkTest::FFolder = nullptr;
TestPki* HttpNetworkTest::FPki = nullptr;
TestPki* HttpNetworkTest::FOtherPki = nullptr;

TEST(HttpConnectionSettings, CAFileAndTimeLimitsOfSectionHttp)
{
    // Time limits are given in seconds and may have fractions: ConnectTimeout=5 becomes 5000 ms
    // and StallTimeout=0.5 becomes 500 ms.
    const TMemIniFile ini = TMemIniFile::FromText(
        QStringLiteral("[HTTP]\nURL=https://srv/\nCAFile=/etc/ostrel/ca.pem\nConnectTimeout=5\nStallTimeout=0.5\n"));
    TfxHTTPConnection configured(&ini);
    EXPECT_EQ(configured.Request()->CAFile(), QStringLiteral("/etc/ostrel/ca.pem"));
    EXPECT_EQ(configured.Request()->ConnectTimeout(), 5000);
    EXPECT_EQ(configured.Request()->StallTimeout(), 500);

    // A relative CA file lies beside the configuration file.
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("Tav2Clnt.ini")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[HTTP]\nURL=https://srv/\nCAFile=certs/corp-ca.pem\n");
    file.close();
    // The configuration is read from disk here, so the relative CAFile certs/corp-ca.pem resolves
    // to dir/certs/corp-ca.pem beside Tav2Clnt.ini.
    const TMemIniFile onDisk(file.fileName());
    EXPECT_EQ(TfxHTTPConnection(&onDisk).Request()->CAFile(), dir.filePath(QStringLiteral("certs/corp-ca.pem")));

    // Empty: 30 and 120 seconds; 0: no limit.
    struct Case {
        const char* connect;
        const char* stall;
        int connectMs;
        int stallMs;
    };
    // Empty values give the defaults of 30000 and 120000 ms. "0" and " 0 " both give 0, so
    // surrounding spaces are ignored. "2.5" gives 2500 and "600" gives 600000.
    const Case cases[] = {{"", "", 30000, 120000}, {"0", " 0 ", 0, 0}, {"2.5", "600", 2500, 600000}};
    for (const Case& c : cases) {
        THttpConnectionSettings s;
        s.ConnectTimeout = QString::fromLatin1(c.connect);
        s.StallTimeout = QString::fromLatin1(c.stall);
        TfxHTTPConnection connection(s);
        EXPECT_EQ(connection.Request()->ConnectTimeout(), c.connectMs) << c.connect;
        EXPECT_EQ(connection.Request()->StallTimeout(), c.stallMs) << c.stall;
    }
    // Each bad value must make the constructor throw EConvertError whose message names
    // StallTimeout and quotes the value. Reaching ADD_FAILURE means nothing was thrown.
    for (const char* bad : {"abc", "-1", "10s", "inf"}) {
        THttpConnectionSettings s;
        s.StallTimeout = QString::fromLatin1(bad);
        try {
            TfxHTTPConnection connection(s);
            ADD_FAILURE() << bad;
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Неверное значение параметра StallTimeout (раздел HTTP): \"%1\". "
                                                  "Ожидается число секунд.")
                                       .arg(QLatin1String(bad)));
        }
    }
}

TEST_F(HttpNetworkTest, TlsThroughNginxTrustsTheCAFileOfTheConfiguration)
{
    StartServer();
    const auto nginx = TlsFront();
    const QString url = QStringLiteral("URL=%1\n").arg(nginx->Url(QStringLiteral("/app/")));
    for (const char* lib : {"WINHTTP", "INDY"}) {
        TNServer session;
        // Each library trusts only the CA file named in the configuration; the echo through nginx
        // must come back unchanged.
        InitFromIni(session, url + QStringLiteral("HttpLib=%1\nCAFile=%2\n").arg(QLatin1String(lib), FPki->caFile));
        session.OpenNoBody();
        EXPECT_EQ(EchoData(session, QStringLiteral("через TLS")), QStringLiteral("через TLS")) << lib;
        session.Close(true);

        // Another CA, or the right one for another name: refused as a TLS
        // failure, without the reconnect question.
        const QString wrongName =
            QStringLiteral("URL=%1\n").arg(nginx->Url(QStringLiteral("/app/"), QStringLiteral("127.0.0.1")));
        for (const QString& section : {url + QStringLiteral("CAFile=") + FOtherPki->caFile,
                                       wrongName + QStringLiteral("CAFile=") + FPki->caFile}) {
            TNServer refused;
            InitFromIni(refused, section + QStringLiteral("\nHttpLib=") + QLatin1String(lib));
            auto connection = std::dynamic_pointer_cast<TfxHTTPConnection>(refused.Connection());
            // ProcessJob is called on the bare connection to see the transport error itself.
            // Opening the session afterwards must raise as well, and FUI must have shown nothing,
            // so a TLS failure never asks to reconnect.
            const TRaised r = RaisedBy([&] { connection->ProcessJob(QStringLiteral("<X/>"), true); });
            EXPECT_TRUE(r.Raised) << lib;
            EXPECT_EQ(r.Code, kHttpTlsFailureCode) << lib;
            EXPECT_TRUE(r.Message.startsWith(kNoConnection)) << r.Message.toStdString();
            EXPECT_THROW(refused.OpenNoBody(), ENError) << lib;
            EXPECT_TRUE(FUI->Shown().empty()) << lib;
        }
    }
}

TEST_F(HttpNetworkTest, AFrozenServerEndsAtTheStallLimitNamingTheServer)
{
    // The first three TEST tasks get no answer for a minute.
    StartServer(StallScenario(60000, 3));
    const QString server = QStringLiteral("127.0.0.1:%1").arg(FAppServer->Port());
    INServerTaskPtr echo = EchoTask(FServer, QStringLiteral("x"));
    // The text is sent through ProcessJob directly, outside a task run, so it is given a
    // TRUST_CODE computed here.
    echo->SetTaskAttr(QStringLiteral("TRUST_CODE"), TaskTrustCode(echo->GetDoc()));
    const QString task = echo->GetXML();
    struct Case {
        const char* lib;
        QString cause;
    };
    // The stall limit is 1 s, so each library ends with E_ABORT_CODE and a cause that names
    // host:port. The texts differ per library.
    const Case cases[] = {
        {"INDY", QStringLiteral("Socket Error # 10060\r\nNo data from %1 for 1 s").arg(server)},
        {"WINHTTP",
         QStringLiteral("The operation timed out (No data from %1 for 1 s)\rError code: -2147012894").arg(server)},
    };
    THttpConnectionSettings s;
    s.URL = FAppServer->Url();
    s.StallTimeout = QStringLiteral("1");
    // Each case uses up one of the three stalled calls, and the session's echo below uses the
    // third. That is why the echo that follows it is answered.
    for (const Case& c : cases) {
        s.HttpLib = QString::fromLatin1(c.lib);
        TfxHTTPConnection connection(s);
        const TRaised r = RaisedBy([&] { connection.ProcessJob(task, true); });
        EXPECT_EQ(r.Code, E_ABORT_CODE) << c.lib;
        EXPECT_EQ(r.Message, kNoConnection + c.cause);
    }
    // Through the session: the reconnect question comes, "no" ends the operation.
    FServer.Init(std::make_shared<TfxHTTPConnection>(s));
    FServer.OpenNoBody();
    // The answer is queued before the call, so the reconnect question gets "no" and EchoData
    // raises EAbort.
    FUI->Answer(mrNo);
    EXPECT_THROW(EchoData(FServer, QStringLiteral("x")), EAbort);
    ASSERT_EQ(FUI->Shown().size(), 1u);
    EXPECT_EQ(FUI->Shown()[0].Text, kNoConnection + QStringLiteral("Попробовать восстановить?"));
    // The next request finds the server answering.
    EXPECT_EQ(EchoData(FServer, QStringLiteral("снова")), QStringLiteral("снова"));
}

TEST_F(HttpNetworkTest, LongJobsArePolledAndOutliveTheStallLimit)
{
    StartServer();
    THttpConnectionSettings s;
    s.URL = FAppServer->Url();
    s.StallTimeout = QStringLiteral("1");
    FServer.Init(std::make_shared<TfxHTTPConnection>(s));
    FServer.OpenNoBody();
    // The job runs longer than the limit; each status request is answered at once.
    SetJobSleepProc([](int) { std::this_thread::sleep_for(std::chrono::milliseconds(100)); });
    const TXmlNode result = LongTask(FServer, 1500, 3)->ExecXML();
    // The job finished rather than being cut off by the stall limit, because its result reports
    // all 3 steps.
    EXPECT_EQ(result.Attribute(QStringLiteral("steps")).toString(), QStringLiteral("3"));
}

TEST_F(HttpNetworkTest, SquidWithBasicAuthenticationOverHttpAndThroughConnect)
{
    StartServer();
    const auto nginx = TlsFront();
    SquidProxy squid;
    const QString plain = QStringLiteral("URL=%1\n").arg(FAppServer->Url());
    const QString tls = QStringLiteral("URL=%1\nCAFile=%2\n").arg(nginx->Url(QStringLiteral("/")), FPki->caFile);
    // Authentication is manual with user agent. Each case adds its own password line: the right
    // one first, then a wrong one.
    const QString proxy =
        QStringLiteral("ProxyServer=127.0.0.1\nProxyPort=%1\nProxyAuthentication=manual\nProxyUser=agent\n")
            .arg(squid.Port());
    for (const char* lib : {"WINHTTP", "INDY"}) {
        const QString libLine = QStringLiteral("HttpLib=%1\n").arg(QLatin1String(lib));
        // plain sends the job to the emulator over HTTP through squid. tls goes to nginx over
        // HTTPS, so squid has to tunnel it.
        for (const QString& target : {plain, tls}) {
            TNServer session;
            InitFromIni(session, target + proxy + libLine + QStringLiteral("ProxyPassword=s3cret\n"));
            session.OpenNoBody();
            EXPECT_EQ(EchoData(session, QStringLiteral("через squid")), QStringLiteral("через squid")) << lib;
            session.Close(true);

            // A wrong password: the proxy's status, no reconnect question.
            TNServer refused;
            InitFromIni(refused, target + proxy + libLine + QStringLiteral("ProxyPassword=wrong\n"));
            auto connection = std::dynamic_pointer_cast<TfxHTTPConnection>(refused.Connection());
            const TRaised r = RaisedBy([&] { connection->ProcessJob(QStringLiteral("<X/>"), true); });
            // A rejected proxy login becomes the code for status 407. INDY's message keeps the
            // whole status line, while WinHTTP's holds only the reason phrase.
            EXPECT_EQ(r.Code, HttpStatusErrorCode(407)) << lib;
            EXPECT_EQ(r.Message, QLatin1String(lib) == QLatin1String("INDY")
                                     ? QStringLiteral("HTTP/1.1 407 Proxy Authentication Required")
                                     : QStringLiteral("Proxy Authentication Required"));
            EXPECT_THROW(refused.OpenNoBody(), ENError);
            EXPECT_TRUE(FUI->Shown().empty());
        }
    }
    // The access log shows a POST to the emulator's URL made as user agent, so the plain requests
    // really went through squid with credentials.
    EXPECT_FALSE(squid.AccessLog().filter(QStringLiteral("POST %1 agent").arg(FAppServer->Url())).isEmpty());
}

TEST_F(HttpNetworkTest, TheEnvironmentProxyServesAnEnabledProxyWithoutServer)
{
    StartServer();
    SquidProxy squid;
    // http_proxy and no_proxy are saved and then cleared, so values from the outer environment
    // cannot decide where requests go. The loop at the end puts them back.
    std::optional<QByteArray> saved[2];
    const char* names[2] = {"http_proxy", "no_proxy"};
    for (int i = 0; i < 2; ++i) {
        if (qEnvironmentVariableIsSet(names[i]))
            saved[i] = qgetenv(names[i]);
        qunsetenv(names[i]);
    }
    qputenv("http_proxy", squid.ProxyUrl().toLocal8Bit());
    const QString section = QStringLiteral("URL=%1\nProxyEnable=TRUE\n").arg(FAppServer->Url());
    // Squid writes a request's line when it has finished with it, which may
    // be after the client has its answer: count once the log stays the same.
    const auto requestsThroughSquid = [&] {
        qsizetype count = -1;
        for (int i = 0; i < 30; ++i) {
            const qsizetype now = squid.AccessLog().filter(QStringLiteral(" agent ")).size();
            if (now == count)
                break;
            count = now;
            QThread::msleep(300);
        }
        return count;
    };

    TNServer session;
    InitFromIni(session, section);
    session.OpenNoBody();
    EXPECT_EQ(EchoData(session, QStringLiteral("a")), QStringLiteral("a"));
    const auto through = requestsThroughSquid();
    // With ProxyEnable=TRUE and no ProxyServer, the proxy comes from http_proxy, and at least two
    // requests passed squid.
    EXPECT_GE(through, 2);

    // no_proxy names the server: direct.
    qputenv("no_proxy", "127.0.0.1");
    EXPECT_EQ(EchoData(session, QStringLiteral("b")), QStringLiteral("b"));
    EXPECT_EQ(requestsThroughSquid(), through);
    // A proxy disabled in the configuration is not taken from the environment.
    qunsetenv("no_proxy");
    TNServer direct;
    // ProxyEnable=FALSE wins over both a ProxyServer entry and http_proxy, so the squid count
    // stays the same.
    InitFromIni(direct, QStringLiteral("URL=%1\nProxyEnable=FALSE\nProxyServer=127.0.0.1\n").arg(FAppServer->Url()));
    direct.OpenNoBody();
    EXPECT_EQ(requestsThroughSquid(), through);
    direct.Close(true);
    session.Close(true);

    // Puts back the saved values and removes those that were not set before the test.
    for (int i = 0; i < 2; ++i) {
        if (saved[i])
            qputenv(names[i], *saved[i]);
        else
            qunsetenv(names[i]);
    }
}

TEST_F(HttpNetworkTest, EventsAreServedWhileARequestWaitsAndRequestsQueue)
{
    // The first TEST task waits 1.5 s on the server.
    StartServer(StallScenario(1500));
    FServer.OpenNoBody();
    bool firstDone = false;
    bool servedWhileWaiting = false;
    QString second;
    // A zero-delay timer fires only when events are processed, and this test never runs the loop
    // itself. So it can fire only while the first request waits out the stall. servedWhileWaiting
    // is true only if it ran before firstDone was set.
    QTimer::singleShot(0, [&] {
        servedWhileWaiting = !firstDone;
        // A second request from an event handler, on the same connection.
        second = EchoData(FServer, QStringLiteral("второй"));
    });
    const QString first = EchoData(FServer, QStringLiteral("первый"));
    firstDone = true;
    EXPECT_TRUE(servedWhileWaiting);
    EXPECT_EQ(first, QStringLiteral("первый"));
    EXPECT_EQ(second, QStringLiteral("второй"));
    // A third request after both shows the connection is still usable once the nested request has
    // finished.
    EXPECT_EQ(EchoData(FServer, QStringLiteral("третий")), QStringLiteral("третий"));
}
