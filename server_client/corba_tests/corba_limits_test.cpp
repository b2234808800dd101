// The CORBA connection in the field: the time limits of section CORBA, a
// frozen first address, a frozen server, a server killed between calls, and
// jobs whose status requests never come back (cancel, logout, the end of
// the program).

#include "common/ENError.h"
#include "common/XmlElement.h"
#include "common/XmlNodes.h"
#include "platform/Exceptions.h"
#include "server_client/NServerTask.h"
#include "server_client/corba_tests/support/CorbaFixture.h"
#include "server_client/tests/support/ChildCase.h"
#include "server_client/tests/support/QtTestApp.h"
#include "server_client/tests/support/TestTasks.h"

#include <QJsonArray>
#include <chrono>
#include <thread>

// The emulators of the child case, kept until that program has ended (they
// follow their parent then). Not file-local, so that the stores stay.
AppServerProcess* gCorbaLimitsKeptHttp = nullptr;
CorbaAppServer* gCorbaLimitsKeptCorba = nullptr;

namespace {

const QString kNoConnection = QStringLiteral("Нет соединения с сервером приложений.\n\n");

QString EchoData(TNServer& AServer, const QString& AData)
{
    return GetTagCDataText(EchoTask(AServer, AData)->ExecXML(), QStringLiteral("DATA"));
}

QString WhoAmI(TNServer& AServer)
{
    return GetNServerTaskIntf(&AServer, 1, QStringLiteral("TEST"), QStringLiteral("whoami"))
        ->ExecXML()
        .Attribute(QStringLiteral("login"))
        .toString();
}

// The first ACount TEST tasks get no answer for ten minutes.
QJsonObject FrozenTasksScenario(int ACount)
{
    QJsonArray faults;
    faults.append(QJsonObject{
        {"method", "job_process"}, {"component", "TEST"}, {"fault", "stall"}, {"stall_ms", 600000}, {"count", ACount}});
    return QJsonObject{{"faults", faults}};
}

} // namespace

class CorbaLimitsTest : public CorbaFixture {
protected:
    void TearDown() override
    {
        FServer.Done();
        FSecond.reset();
        CorbaFixture::TearDown();
    }

    // A second CORBA emulator in front of the same HTTP one: both serve the
    // same sessions, as two servers of one application do.
    void StartSecond()
    {
        CorbaAppServerOptions options;
        options.httpUrl = FAppServer->Url();
        FSecond = std::make_unique<CorbaAppServer>(options);
    }
    // FServer over the ";" list of these servers with these limits.
    void InitWith(const QString& AServers, const QString& AConnectTimeout, const QString& AStallTimeout)
    {
        const TMemIniFile ini = CorbaIni({{QStringLiteral("Server"), AServers},
                                          {QStringLiteral("ConnectTimeout"), AConnectTimeout},
                                          {QStringLiteral("StallTimeout"), AStallTimeout}});
        FServer.Init(&ini);
    }
    QString BothServers() const { return FCorba->Address() + QLatin1Char(';') + FSecond->Address(); }

    std::unique_ptr<CorbaAppServer> FSecond;
};

TEST_F(CorbaLimitsTest, TimeLimitsOfSectionCorbaReachEveryProxy)
{
    struct Case {
        const char* connect;
        const char* stall;
        int connectMs;
        int stallMs;
    };
    const Case cases[] = {
        {"", "", 10000, 120000}, {"0.5", "2", 500, 2000}, {"0", "0", 0, 0}, {" 30 ", "1.25", 30000, 1250}};
    RegisterHostbridge();
    for (const Case& c : cases) {
        const TMemIniFile ini = CorbaIni({{QStringLiteral("Server"), QStringLiteral("127.0.0.1:1")},
                                          {QStringLiteral("ConnectTimeout"), QString::fromLatin1(c.connect)},
                                          {QStringLiteral("StallTimeout"), QString::fromLatin1(c.stall)}});
        TCorbaIntf corba(&ini);
        EXPECT_EQ(corba.ConnectTimeoutMs(), c.connectMs) << c.connect;
        EXPECT_EQ(corba.StallTimeoutMs(), c.stallMs) << c.stall;
        corba.Connect(QStringLiteral("ivanov"), false);
        for (const ComPtr<IServiceLimits>& limits :
             {corba.SessionProvider().As<IServiceLimits>(), corba.DataSetProvider().As<IServiceLimits>(),
              corba.TransactEngine().As<IServiceLimits>()}) {
            ASSERT_TRUE(limits);
            int32_t connectMs = -1;
            ASSERT_EQ(limits->GetConnectTimeout(&connectMs), S_OK);
            EXPECT_EQ(connectMs, c.connectMs) << c.connect;
        }
    }
    // A value that is not a number of seconds stops the connection from being made.
    for (const auto& [key, value] : {std::pair{"StallTimeout", "abc"}, std::pair{"ConnectTimeout", "-1"}}) {
        const TMemIniFile ini = CorbaIni({{QStringLiteral("Server"), QStringLiteral("127.0.0.1:1")},
                                          {QString::fromLatin1(key), QString::fromLatin1(value)}});
        try {
            TCorbaIntf corba(&ini);
            ADD_FAILURE() << key;
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Неверное значение параметра %1 (раздел CORBA): \"%2\". Ожидается "
                                                  "число секунд.")
                                       .arg(QLatin1String(key), QLatin1String(value)));
        }
    }
}

TEST_F(CorbaLimitsTest, AFrozenFirstAddressGivesWayWithinTheConnectLimit)
{
    StartCorba();
    StartSecond();
    FCorba->Freeze();
    // Ten minutes for a call: only the connect limit can move the session on.
    InitWith(BothServers(), QStringLiteral("0.5"), QStringLiteral("600"));
    FServer.Open(QStringLiteral("ivanov"), QStringLiteral("secret"), 0, Date());
    EXPECT_EQ(WhoAmI(FServer), QStringLiteral("ivanov"));
    // A long job is polled to its end through the second server.
    EXPECT_EQ(LongTask(FServer, 300, 3)->ExecXML().Attribute(QStringLiteral("steps")).toString(), QStringLiteral("3"));
    FServer.Close(true);
    FCorba->Thaw();
}

TEST_F(CorbaLimitsTest, AFrozenServerEndsTheCallAtTheStallLimitAndItIsNotSentAgain)
{
    // The first TEST task gets no answer; the second server would answer it.
    StartCorba(FrozenTasksScenario(1));
    StartSecond();
    InitWith(BothServers(), QStringLiteral("5"), QStringLiteral("0.5"));
    FServer.OpenNoBody();
    INServerErrorPtr error;
    QString data;
    EchoTask(FServer, QStringLiteral("первый"))
        ->Exec(true, 0, TNServerResultDataProc([&](const QString& d, const INServerErrorPtr& e) {
                   data = d;
                   error = e;
                   if (e)
                       e->SetHandled(true);
               }));
    ASSERT_TRUE(error) << data.toStdString();
    EXPECT_EQ(error->GetCode(), HB_E_TIMEOUT);
    EXPECT_EQ(error->GetMessage(),
              kNoConnection + QStringLiteral("No reply from %1 within 0.5 s").arg(FCorba->Address()));
    // The server answers the next one.
    EXPECT_EQ(EchoData(FServer, QStringLiteral("второй")), QStringLiteral("второй"));
}

TEST_F(CorbaLimitsTest, AServerKilledBetweenCallsGivesWayToTheSecond)
{
    StartCorba();
    StartSecond();
    InitWith(BothServers(), QString(), QString());
    FServer.Open(QStringLiteral("ivanov"), QStringLiteral("secret"), 0, Date());
    EXPECT_EQ(EchoData(FServer, QStringLiteral("до")), QStringLiteral("до"));
    FCorba->Kill();
    // Gone longer than a quiet address is trusted: it is located before the
    // next request, found gone, and the request goes to the second server.
    std::this_thread::sleep_for(std::chrono::milliseconds(HB_RECHECK_AFTER_MS + 100));
    EXPECT_EQ(EchoData(FServer, QStringLiteral("после")), QStringLiteral("после"));
    EXPECT_EQ(WhoAmI(FServer), QStringLiteral("ivanov"));
    EXPECT_EQ(LongTask(FServer, 300, 3)->ExecXML().Attribute(QStringLiteral("steps")).toString(), QStringLiteral("3"));
    FServer.Close(true);
}

TEST_F(CorbaLimitsTest, AHangingStatusRequestEndsTheJobAtTheStallLimit)
{
    StartCorba(HangingStatusScenario());
    InitWith(FCorba->Address(), QString(), QStringLiteral("0.5"));
    FServer.Open(QStringLiteral("ivanov"), QStringLiteral("secret"), 0, Date());
    INServerJobPtr job;
    const INServerErrorPtr error = RunUntilDelivered(LongTask(FServer, 20000, 100), 0, &job);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->GetCode(), HB_E_TIMEOUT);
    EXPECT_EQ(error->GetMessage(),
              kNoConnection + QStringLiteral("No reply from %1 within 0.5 s").arg(FCorba->Address()));
    EXPECT_FALSE(job->GetIsRunning());
}

TEST_F(CorbaLimitsTest, CancelAndLogoutGoOutBesideAHangingStatusRequest)
{
    StartCorba(HangingStatusScenario());
    InitWith(FCorba->Address(), QString(), QStringLiteral("0"));
    FServer.Open(QStringLiteral("ivanov"), QStringLiteral("secret"), 0, Date());
    const std::shared_ptr<TCorbaIntf> corba = Corba();
    CancelAndCloseBesideAHangingStatusRequest([corba] { return corba->CallsInProgress(); });
}

TEST_F(CorbaLimitsTest, ChildEndsWithAWorkerInAHangingStatusRequest)
{
    if (!IsChildCase("StuckCorbaWorker"))
        GTEST_SKIP() << "runs as the child of TheProgramEndsWithAWorkerStuckInAStatusRequest";
    StartCorba(HangingStatusScenario());
    InitWith(FCorba->Address(), QString(), QStringLiteral("0"));
    FServer.Open(QStringLiteral("ivanov"), QStringLiteral("secret"), 0, Date());
    const std::shared_ptr<TCorbaIntf> corba = Corba();
    LongTask(FServer, 60000, 10)->Exec(false, 0, TNServerResultDataProc());
    ASSERT_TRUE(ProcessEventsUntil([&] { return corba->CallsInProgress() == 1; }));
    gCorbaLimitsKeptCorba = FCorba.release();
    gCorbaLimitsKeptHttp = FAppServer.release();
    std::printf("A worker waits for a status reply.\n");
}

TEST_F(CorbaLimitsTest, TheProgramEndsWithAWorkerStuckInAStatusRequest)
{
    // No limit on the child's calls and ten minutes of silence: only leaving
    // the worker behind lets the program end.
    const TChildRun run = RunChildCase(QStringLiteral("CorbaLimitsTest.ChildEndsWithAWorkerInAHangingStatusRequest"),
                                       "StuckCorbaWorker", 60000);
    ASSERT_TRUE(run.Ended) << run.Output.toStdString();
    EXPECT_EQ(run.ExitCode, 0) << run.Output.toStdString();
    EXPECT_TRUE(run.Output.contains(QStringLiteral("A worker waits for a status reply.\n")))
        << run.Output.toStdString();
    EXPECT_TRUE(run.Output.contains(QStringLiteral("[  PASSED  ] 1 test."))) << run.Output.toStdString();
}
