/*
 * Prepares each test with the scripted user interface and a job sleep that records every pause
 * asked for, and in TearDown ends the session, stops the emulator and clears those hooks.
 * StartServer writes the users file and any scenario or data file into the temporary directory,
 * starts the emulator and binds FServer to a new HTTP connection; a test then logs in itself. Two
 * shared scenarios drive sessions through background jobs: ending a session in three ways while a
 * job polls, and sending a cancel, a fetch and a logout while the job's status request hangs.
 */
#include "server_client/tests/support/EmulatorFixture.h"

#include "server_client/NServerError.h"
#include "server_client/NServerErrorHandlers.h"
#include "server_client/tests/support/TestTasks.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <chrono>
#include <thread>

void EmulatorFixture::SetUp()
{
    // Every file that StartServer writes goes into FDir.
    ASSERT_TRUE(FDir.isValid());
    SetUserInterface(FUI);
    // The lock lets Sleeps copy the list while jobs may still add pauses to it.
    SetJobSleepProc([this](int ms) {
        {
            std::lock_guard lock(FSleepMutex);
            FSleeps.push_back(ms);
        }
        // A short real pause so that emulated jobs move on between polls.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
}

void EmulatorFixture::TearDown()
{
    // The session ends first, then the emulator process, then the hooks set in SetUp or by tests
    // go back to none, so the next test starts without them.
    FServer.Done();
    FAppServer.reset();
    SetJobSleepProc(nullptr);
    SetReloginProc(nullptr);
    TNServerErrorHandlers::RestoreStandardHandlers();
    SetUserInterface(nullptr);
}

QString EmulatorFixture::WriteJson(const QString& AName, const QJsonObject& AObject)
{
    const QString path = FDir.filePath(AName);
    QFile file(path);
    // A throw, because gtest's ASSERT macros only work in functions returning void.
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write test file");
    file.write(QJsonDocument(AObject).toJson());
    return path;
}

QJsonObject EmulatorFixture::Users()
{
    // All three users share the digest of "secret", the password the tests log in with.
    const QString secret = AppServerProcess::PasswordDigest(QStringLiteral("secret"));
    QJsonArray users;
    users.append(QJsonObject{{"login", "ivanov"}, {"password", secret}, {"user_name", "Иванов И.И."}});
    users.append(QJsonObject{{"login", "petrov"}, {"password", secret}, {"open_session", true}});
    users.append(
        QJsonObject{{"login", "sidorov"}, {"password", secret}, {"open_session", true}, {"can_overwrite", false}});
    QJsonArray certs;
    certs.append(QJsonObject{{"cert", "MIIBcertblob"},
                             {"certsn", "01AB"},
                             {"certissuersn", "CA-7"},
                             {"login", "certuser"},
                             {"user_name", "Сертификатов С.С."}});
    return QJsonObject{{"users", users}, {"certificates", certs}};
}

void EmulatorFixture::StartServer(const QJsonObject& AScenario, const QJsonObject& AData)
{
    AppServerOptions options;
    options.users = WriteJson(QStringLiteral("users.json"), Users());
    // An empty object leaves that option unset, so the emulator starts without that file.
    if (!AScenario.isEmpty())
        options.scenario = WriteJson(QStringLiteral("scenario.json"), AScenario);
    if (!AData.isEmpty())
        options.data = WriteJson(QStringLiteral("data.json"), AData);
    FAppServer = std::make_unique<AppServerProcess>(options);
    // This only binds FServer to a connection; the login stays with the test.
    InitSession(FServer);
}

std::shared_ptr<TfxHTTPConnection> EmulatorFixture::NewConnection() const
{
    THttpConnectionSettings settings;
    settings.URL = FAppServer->Url();
    return std::make_shared<TfxHTTPConnection>(settings);
}

void EmulatorFixture::InitSession(TNServer& AServer) const
{
    AServer.Init(NewConnection());
}

std::vector<int> EmulatorFixture::Sleeps() const
{
    std::lock_guard lock(FSleepMutex);
    return FSleeps;
}

void EmulatorFixture::EndSessionsWhileJobsPoll(const std::function<void(TNServer&)>& AInit, int ARounds,
                                               const QStringList& AErrors)
{
    enum TEnd { Done, InitAnew, Destroy };
    // Each way runs ARounds times, each round on a new TNServer, so no round inherits a session's
    // state from another.
    for (const TEnd end : {Done, InitAnew, Destroy}) {
        for (int round = 0; round < ARounds; ++round) {
            SCOPED_TRACE(testing::Message() << "way " << int(end) << ", round " << round);
            FUI->Clear();
            auto server = std::make_unique<TNServer>();
            AInit(*server);
            server->Open(QStringLiteral("ivanov"), QStringLiteral("secret"), 0, Date());
            int delivered = 0;
            QString message;
            // A 1000 ms run in 2 steps is still running when the session is ended, which the next
            // check confirms.
            INServerJobPtr job =
                LongTask(*server, 1000, 2)
                    ->Exec(false, 0,
                           TNServerTaskResultProc([&](const INServerJobPtr&, const INServerErrorPtr& e, bool&) {
                               ++delivered;
                               message = e ? e->GetMessage() : QStringLiteral("(no error)");
                           }));
            EXPECT_TRUE(job->GetIsRunning());
            switch (end) {
            case Done:
                server->Done();
                break;
            case InitAnew:
                AInit(*server);
                break;
            case Destroy:
                server.reset();
                break;
            }
            // Both conditions are waited for: the delivery and the job's stop.
            ASSERT_TRUE(ProcessEventsUntil([&] { return delivered > 0 && !job->GetIsRunning(); }));
            EXPECT_EQ(delivered, 1);
            EXPECT_TRUE(AErrors.contains(message)) << message.toStdString();
            // No handler resolves it: the message loop shows it.
            ASSERT_EQ(FUI->Shown().size(), 1u);
            EXPECT_EQ(FUI->Shown()[0].Kind, QStringLiteral("Exception"));
            EXPECT_EQ(FUI->Shown()[0].Info, QStringLiteral("ENError"));
        }
    }
}

QJsonObject EmulatorFixture::HangingStatusScenario()
{
    QJsonArray faults;
    // A stall of 600000 ms is ten minutes without an answer to job_get_status.
    faults.append(QJsonObject{{"method", "job_get_status"}, {"fault", "stall"}, {"stall_ms", 600000}});
    return QJsonObject{{"faults", faults}};
}

void EmulatorFixture::CancelAndCloseBesideAHangingStatusRequest(const std::function<int()>& ARequestsInProgress)
{
    int delivered = 0;
    INServerJobPtr job =
        LongTask(FServer, 20000, 100)
            ->Exec(false, 0, TNServerTaskResultProc([&](const INServerJobPtr&, const INServerErrorPtr& e, bool&) {
                       ++delivered;
                       if (e)
                           e->SetHandled(true);
                   }));
    ASSERT_TRUE(job->GetIsRunning());
    const int id = job->GetJobID();
    // The worker's first status request is out; no answer comes.
    ASSERT_TRUE(ProcessEventsUntil([&] { return ARequestsInProgress() == 1; }));

    // "Отмена" of the status window.
    job->Cancel();
    // Cancel returns while the job still runs and the count is still 1, so the cancel went out and
    // came back beside the hanging request.
    EXPECT_TRUE(job->GetIsRunning());
    EXPECT_EQ(ARequestsInProgress(), 1);
    // The server took it: the job ended there with error 9.
    INServerErrorPtr cancelled;
    ASSERT_TRUE(ParseServerError(FServer.FetchJob(id), cancelled));
    EXPECT_EQ(cancelled->GetCode(), 9);

    // Closing the session: the logout goes out too.
    FServer.Close(true);
    EXPECT_FALSE(FServer.Active());
    EXPECT_TRUE(job->GetIsRunning());
    EXPECT_EQ(ARequestsInProgress(), 1);
    EXPECT_EQ(delivered, 0);

    // The server goes away: the hanging request fails and the job ends with that error.
    FAppServer.reset();
    ASSERT_TRUE(ProcessEventsUntil([&] { return delivered > 0 && !job->GetIsRunning(); }));
    EXPECT_EQ(delivered, 1);
}
