// Jobs that never finish freeze nothing (over HTTP): a hanging status request
// ends its job at the stall limit; the job's cancel, its fetch and the logout
// go out beside it; the program ends with a worker still inside it; and a
// synchronous wait for a polling worker serves events.

#include "common/ENError.h"
#include "common/XmlNode.h"
#include "server_client/HttpConnection.h"
#include "server_client/NServerTask.h"
#include "server_client/tests/support/ChildCase.h"
#include "server_client/tests/support/EmulatorFixture.h"
#include "server_client/tests/support/QtTestApp.h"
#include "server_client/tests/support/TestTasks.h"

#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <thread>

// The emulator of the child case, kept until that program has ended (it
// follows its parent then). Not file-local, so that the store stays.
AppServerProcess* gStuckJobsKeptServer = nullptr;

class StuckJobsTest : public EmulatorFixture {
protected:
    // FServer logged in over a connection with this stall limit.
    std::shared_ptr<TfxHTTPConnection> Login(const QString& AStallTimeout)
    {
        THttpConnectionSettings s;
        s.URL = FAppServer->Url();
        s.StallTimeout = AStallTimeout;
        auto connection = std::make_shared<TfxHTTPConnection>(s);
        FServer.Init(connection);
        FServer.Open(QStringLiteral("ivanov"), QStringLiteral("secret"), 0, Date());
        return connection;
    }
};

TEST_F(StuckJobsTest, AHangingStatusRequestEndsTheJobAtTheStallLimit)
{
    StartServer(HangingStatusScenario());
    Login(QStringLiteral("0.5"));
    INServerJobPtr job;
    const INServerErrorPtr error = RunUntilDelivered(LongTask(FServer, 20000, 100), 0, &job);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->GetCode(), E_ABORT_CODE);
    EXPECT_EQ(error->GetMessage(), QStringLiteral("Нет соединения с сервером приложений.\n\nSocket Error # 10060\n"
                                                  "No data from 127.0.0.1:%1 for 0.5 s")
                                       .arg(FAppServer->Port()));
    EXPECT_FALSE(job->GetIsRunning());
}

TEST_F(StuckJobsTest, CancelAndLogoutGoOutBesideAHangingStatusRequest)
{
    StartServer(HangingStatusScenario());
    const auto connection = Login(QStringLiteral("0"));
    CancelAndCloseBesideAHangingStatusRequest([connection] { return connection->RequestsInProgress(); });
}

TEST_F(StuckJobsTest, ChildEndsWithAWorkerInAHangingStatusRequest)
{
    if (!IsChildCase("StuckWorker"))
        GTEST_SKIP() << "runs as the child of TheProgramEndsWithAWorkerStuckInAStatusRequest";
    StartServer(HangingStatusScenario());
    const auto connection = Login(QStringLiteral("0"));
    LongTask(FServer, 60000, 10)->Exec(false, 0, TNServerResultDataProc());
    ASSERT_TRUE(ProcessEventsUntil([&] { return connection->RequestsInProgress() == 1; }));
    gStuckJobsKeptServer = FAppServer.release();
    std::printf("A worker waits for a status reply.\n");
}

TEST_F(StuckJobsTest, TheProgramEndsWithAWorkerStuckInAStatusRequest)
{
    // No limit on the child's connection and ten minutes of silence: only
    // leaving the worker behind lets the program end.
    const TChildRun run =
        RunChildCase(QStringLiteral("StuckJobsTest.ChildEndsWithAWorkerInAHangingStatusRequest"), "StuckWorker", 60000);
    ASSERT_TRUE(run.Ended) << run.Output.toStdString();
    EXPECT_EQ(run.ExitCode, 0) << run.Output.toStdString();
    EXPECT_TRUE(run.Output.contains(QStringLiteral("A worker waits for a status reply.\n")))
        << run.Output.toStdString();
    EXPECT_TRUE(run.Output.contains(QStringLiteral("[  PASSED  ] 1 test."))) << run.Output.toStdString();
}

TEST_F(StuckJobsTest, ASynchronousWaitForItsWorkerServesEvents)
{
    StartServer();
    Login(QString());
    // An event posted while the worker polls is served before the wait ends.
    bool served = false;
    std::atomic<bool> posted{false};
    SetJobSleepProc([&](int) {
        if (!posted.exchange(true))
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [&] { served = true; }, Qt::QueuedConnection);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    const TXmlNode result = LongTask(FServer, 300, 3)->ExecXML();
    EXPECT_TRUE(posted);
    EXPECT_TRUE(served);
    EXPECT_EQ(result.Attribute(QStringLiteral("steps")).toString(), QStringLiteral("3"));
}
