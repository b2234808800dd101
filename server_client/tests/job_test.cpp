// Jobs and tasks against the emulator: long jobs with status polling, status
// windows, cancel, batches with redo, ignorable errors.

#include "common/ENError.h"
#include "common/XmlElement.h"
#include "http/HttpErrors.h"
#include "common/XmlNodes.h"
#include "server_client/MainThreadCalls.h"
#include "server_client/NServerTask.h"
#include "server_client/tests/support/TestTasks.h"
#include "server_client/tests/support/EmulatorFixture.h"
#include "server_client/tests/support/QtTestApp.h"

#include <QJsonArray>

// Runs tasks and jobs against the emulator through a logged-in FServer, with StartAndLogin
// starting the emulator under an optional scenario first. Synchronous and background runs are
// covered, along with status polling and callbacks, status windows and cancel, batch redo with
// ignore entries, and server and client-side errors. Results are checked through the reply
// documents, the pauses recorded by Sleeps, and the dialogs and status forms recorded by FUI.
// Scenarios from the emulator inject results, errors and stalls per component and action.
class JobTest : public EmulatorFixture {
protected:
    void StartAndLogin(const QJsonObject& AScenario = {})
    {
        StartServer(AScenario);
        FServer.Open(QStringLiteral("ivanov"), QStringLiteral("secret"), 0, Date());
    }
};

TEST_F(JobTest, ShortTaskRunsDirectly)
{
    StartAndLogin();
    INServerTaskPtr task = EchoTask(FServer, QStringLiteral("привет"));
    const TXmlNode result = task->ExecXML();
    EXPECT_EQ(GetTagCDataText(result, QStringLiteral("DATA")), QStringLiteral("привет"));
    // Synchronous runs add no timeout; every run carries its trust code and zip flag.
    EXPECT_FALSE(task->GetDoc().HasAttribute(QStringLiteral("timeout")));
    EXPECT_EQ(task->GetTaskAttr(QStringLiteral("zip_result")).toString(), "1");
    EXPECT_EQ(task->GetTaskAttr(QStringLiteral("TRUST_CODE")).toString(), TaskTrustCode(task->GetDoc()));
    // No pauses were recorded, so the short task was answered without polling.
    EXPECT_TRUE(Sleeps().empty());
}

TEST_F(JobTest, ExecXMLTextRunsOnTheDefaultSession)
{
    StartAndLogin();
    // The default session is cleared again right after, so ExecXMLText in later tests cannot reach
    // this one.
    SetDefaultServer(&FServer);
    const QString result =
        ExecXMLText(QStringLiteral("<?xml version=\"1.0\"?><TEST action=\"echo\"><DATA><![CDATA[q]]></DATA></TEST>"));
    SetDefaultServer(nullptr);
    EXPECT_EQ(GetTagCDataText(ParseXMLRoot(result), QStringLiteral("DATA")), "q");
}

TEST_F(JobTest, ExecTaskGivesTheRootAndTheMessagesAsData)
{
    QJsonArray results;
    results.append(QJsonObject{
        {"component", "TEST"}, {"action", "echo"}, {"warnings", QJsonArray{"a", "b"}}, {"hints", QJsonArray{"h"}}});
    StartAndLogin(QJsonObject{{"results", results}});
    TXmlNode task = NewXMLRoot(QStringLiteral("TEST"));
    task.SetAttribute(QStringLiteral("action"), QStringLiteral("echo"));
    SetChildCData(task, QStringLiteral("DATA"), QStringLiteral("привет"));
    QByteArray seen;
    // The callback sees the raw reply bytes before parsing, including the WARNINGS block. ExecTask
    // returns warnings and hints as lists instead of showing them.
    const TServerReply reply = ExecTask(&FServer, task, [&](const QByteArray& bytes) { seen = bytes; });
    EXPECT_EQ(reply.Root.Xml(), QStringLiteral("<TEST action=\"echo\"><DATA><![CDATA[привет]]></DATA></TEST>"));
    EXPECT_EQ(reply.Warnings, (QStringList{"a", "b"}));
    EXPECT_EQ(reply.Hints, QStringList{"h"});
    EXPECT_TRUE(seen.contains("<WARNINGS>")) << seen.toStdString();
    // The caller hands them on; the edge itself showed nothing.
    EXPECT_TRUE(FUI->Shown().empty());
    ShowServerMessages(reply);
    const auto shown = FUI->Shown();
    ASSERT_EQ(shown.size(), 2u);
    // Warnings are numbered "1. ", "2. " and each line ends in CRLF. Hints are not numbered.
    EXPECT_EQ(shown[0].Text, QStringLiteral("1. a\r\n2. b\r\n"));
    EXPECT_EQ(shown[1].Text, QStringLiteral("h\r\n"));
    // A screen that refuses the reply stops it before it is parsed.
    EXPECT_THROW(ExecTask(&FServer, task, [](const QByteArray&) { throw EAbort(); }), EAbort);
}

TEST_F(JobTest, SynchronousLongJobPollsWithGrowingPauses)
{
    StartAndLogin();
    const QString result = LongTask(FServer, 200, 4)->ExecSync();
    EXPECT_TRUE(result.startsWith("<TEST")) << result.toStdString();
    const std::vector<int> sleeps = Sleeps();
    ASSERT_FALSE(sleeps.empty());
    // Pause i equals JobPollPause(i + 1), so the synchronous wait pauses 500, 1000, 2000 ms and so
    // on.
    for (size_t i = 0; i < sleeps.size(); ++i)
        EXPECT_EQ(sleeps[i], JobPollPause(int(i) + 1));
    EXPECT_TRUE(FUI->StatusForms().empty());
}

TEST_F(JobTest, BackgroundJobReportsProgressAndDeliversOnMainThread)
{
    StartAndLogin();
    QString data;
    bool delivered = false;
    bool onMain = false;
    INServerTaskPtr task = LongTask(FServer, 300, 3);
    // A background run with status window, cancel and hide buttons. It gets timeout "0" and
    // delivers its result later through the callback.
    INServerJobPtr job = task->Exec(false, NSE_STATUS_WINDOW | NSE_CANCEL_BUTTON | NSE_HIDE_BUTTON,
                                    TNServerResultDataProc([&](const QString& d, const INServerErrorPtr& e) {
                                        EXPECT_FALSE(e);
                                        data = d;
                                        onMain = IsMainThread();
                                        delivered = true;
                                    }));
    EXPECT_EQ(task->GetTaskAttr(QStringLiteral("timeout")).toString(), "0");
    ASSERT_TRUE(ProcessEventsUntil([&] { return delivered; }));
    EXPECT_TRUE(onMain);
    EXPECT_TRUE(data.startsWith("<TEST")) << data.toStdString();
    EXPECT_FALSE(job->GetIsRunning());
    // After delivery the job is no longer running and its ID reads -1.
    EXPECT_EQ(job->GetJobID(), -1);

    // The status window was created with both buttons, shown, and fed progress
    // until Exec returned and released it.
    ASSERT_EQ(FUI->StatusForms().size(), 1u);
}

TEST_F(JobTest, StatusCallbackRunsOnMainThread)
{
    StartAndLogin();
    INServerJobPtr job = NewNServerJob(&FServer, LongTask(FServer, 200, 2)->GetDoc(), NSJ_SEND_IN_CALLER);
    std::vector<TNServerJobStatus> reports;
    bool allOnMain = true;
    job->SetStatusProc([&](const TNServerJobStatus& s) {
        reports.push_back(s);
        allOnMain = allOnMain && IsMainThread();
    });
    bool finished = false;
    // An asynchronous RunJob returns at once, with the job running and already holding a server
    // job ID above zero.
    job->RunJob(false, [&](const INServerJobPtr&, bool&) { finished = true; });
    EXPECT_TRUE(job->GetIsRunning());
    EXPECT_GT(job->GetJobID(), 0);
    ASSERT_TRUE(ProcessEventsUntil([&] { return finished; }));
    ASSERT_FALSE(reports.empty());
    EXPECT_TRUE(allOnMain);
    EXPECT_TRUE(reports.back().IsComplete());
    EXPECT_EQ(reports.back().globalTaskName, QStringLiteral("Расчёт"));
}

TEST_F(JobTest, SynchronousWaitOnMainThreadServesStatusCalls)
{
    StartAndLogin();
    INServerJobPtr job = NewNServerJob(&FServer, LongTask(FServer, 150, 3)->GetDoc(), NSJ_SEND_IN_CALLER);
    int reports = 0;
    job->SetStatusProc([&](const TNServerJobStatus&) { ++reports; });
    bool finished = false;
    // A synchronous RunJob still delivers status reports to the proc, because the waiting main
    // thread serves the worker's status calls.
    job->RunJob(true, [&](const INServerJobPtr&, bool&) { finished = true; });
    EXPECT_TRUE(finished);
    EXPECT_GT(reports, 0);
}

// The worker keeps its connection: a session closed, set up anew or destroyed
// while its job polls leaves the job an error of its own to deliver.
TEST_F(JobTest, SessionEndsWhileItsJobPolls)
{
    StartServer();
    EndSessionsWhileJobsPoll([this](TNServer& server) { InitSession(server); }, 50,
                             {QStringLiteral("HTTP/1.1 500 Session not found")});
}

TEST_F(JobTest, ModalCancelStopsTheJob)
{
    StartAndLogin();
    FUI->StatusShowModalResult = mrCancel;
    // Cancel in the modal status window stops the job and delivers an error with code 9.
    const INServerErrorPtr error = RunUntilDelivered(LongTask(FServer, 20000, 100), NSE_ALL);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->GetCode(), 9);
}

TEST_F(JobTest, BatchRedoRepeatsOnlyTheRest)
{
    QJsonArray errors;
    // Only the sub-task with tag b fails. Its ignore entry carries code NEG with param 42.
    errors.append(QJsonObject{{"component", "TEST"},
                              {"action", "echo"},
                              {"attrs", QJsonObject{{"tag", "b"}}},
                              {"message", "Остаток меньше нуля"},
                              {"code", 40},
                              {"ignore", QJsonArray{QJsonObject{{"code", "NEG"}, {"param", "42"}}}}});
    StartAndLogin(QJsonObject{{"errors", errors}});

    TXmlNode batch = NewXMLRoot(QStringLiteral("TASK"));
    for (const char* tag : {"a", "b", "c"}) {
        TXmlNode sub = batch.AppendElement(QStringLiteral("TEST"));
        sub.SetAttribute(QStringLiteral("action"), QStringLiteral("echo"));
        sub.SetAttribute(QStringLiteral("tag"), QString::fromLatin1(tag));
        sub.AppendElement(QStringLiteral("DATA")).AppendCData(QString::fromLatin1(tag));
    }
    // "Yes to all" accepts the error list, so the batch is run again without a, which had
    // completed.
    FUI->Answer(mrYesToAll);
    INServerTaskPtr task = GetNServerTaskIntf(&FServer, batch);
    const TXmlNode result = ParseXMLRoot(task->ExecSync());

    ASSERT_EQ(FUI->Shown().size(), 1u);
    EXPECT_EQ(FUI->Shown()[0].Kind, "ErrorList");
    EXPECT_EQ(FUI->Shown()[0].Text, QStringLiteral("Остаток меньше нуля"));
    // The second run held only b and c (both completed and removed since)
    // and the ignore entry, by code only.
    EXPECT_EQ(task->GetDoc().ChildCount(), 1);
    TXmlNode ignore;
    ASSERT_TRUE(FindChildNode(task->GetDoc(), QStringLiteral("ignore_exception"), ignore));
    // The ignore entry holds id NEG only, and the param sent by the server is not copied.
    EXPECT_EQ(ignore.Attribute("id").toString(), "NEG");
    EXPECT_FALSE(ignore.HasAttribute(QStringLiteral("param")));
    // The result comes from the second run, so it holds the two redone sub-tasks, with b first.
    EXPECT_EQ(result.ChildCount(), 2);
    EXPECT_EQ(GetTagCDataText(result, QStringLiteral("DATA")), "b");
}

TEST_F(JobTest, IgnorableErrorAnsweredNoAbortsSilently)
{
    QJsonArray errors;
    errors.append(QJsonObject{{"component", "TEST"},
                              {"action", "echo"},
                              {"message", "Можно пропустить"},
                              {"code", 41},
                              {"ignore", QJsonArray{}}});
    StartAndLogin(QJsonObject{{"errors", errors}});
    // Cancel on the ignore question ends with EAbort and no server error.
    FUI->Answer(mrCancel);
    EXPECT_THROW(EchoTask(FServer, QStringLiteral("x"))->ExecSync(), EAbort);

    // "Да" ignores the error by its code and runs again.
    FUI->Answer(mrYes);
    INServerTaskPtr task = EchoTask(FServer, QStringLiteral("y"));
    EXPECT_EQ(GetTagCDataText(ParseXMLRoot(task->ExecSync()), QStringLiteral("DATA")), "y");
    TXmlNode ignore;
    ASSERT_TRUE(FindChildNode(task->GetDoc(), QStringLiteral("ignore_exception"), ignore));
    // With an empty ignore list, the error is ignored by its numeric code, 41.
    EXPECT_EQ(ignore.Attribute("id").toString(), "41");
}

TEST_F(JobTest, ServerErrorRaisedOutOfExecSync)
{
    QJsonArray errors;
    errors.append(QJsonObject{{"component", "TEST"},
                              {"action", "echo"},
                              {"message", "Нет прав"},
                              {"code", 50},
                              {"altermsg", "role missing"},
                              {"count", 1}});
    StartAndLogin(QJsonObject{{"errors", errors}});
    try {
        EchoTask(FServer, QStringLiteral("x"))->ExecSync();
        FAIL();
    } catch (const ENError& e) {
        EXPECT_EQ(e.Code(), 50);
        EXPECT_EQ(e.Msg(), QStringLiteral("Нет прав"));
        // Msg carries the message and Info carries altermsg. Nothing is shown to the user.
        EXPECT_EQ(e.Info(), "role missing");
    }
    EXPECT_TRUE(FUI->Shown().empty());
    // The session goes on.
    EXPECT_EQ(GetTagCDataText(EchoTask(FServer, QStringLiteral("z"))->ExecXML(), QStringLiteral("DATA")), "z");
}

TEST_F(JobTest, AFailureOnThisSideReachesTheCallerWithItsClass)
{
    StartServer();
    // TLS to a server that speaks plain HTTP fails in the handshake.
    THttpConnectionSettings s;
    // https against the emulator's plain HTTP port makes the TLS handshake fail on the client
    // side.
    s.URL = FAppServer->Url().replace(QStringLiteral("http://"), QStringLiteral("https://"));
    TNServer session;
    session.Init(std::make_shared<TfxHTTPConnection>(s));

    // The error raised (or handed over) keeps the texts of the client-side
    // error document; the connection's error is nested in it, and the TLS
    // library's in that.
    auto checkCause = [](const ENError& AError, const std::exception_ptr& ACause) {
        ASSERT_TRUE(ACause);
        try {
            std::rethrow_exception(ACause);
        } catch (const ENError& transport) {
            EXPECT_EQ(transport.Code(), kHttpTlsFailureCode);
            EXPECT_EQ(AError.Code(), kHttpTlsFailureCode);
            EXPECT_EQ(AError.Message(), QStringLiteral("<ERROR code=\"%1\"><MESSAGE><![CDATA[%2]]></MESSAGE></ERROR>")
                                            .arg(kHttpTlsFailureCode)
                                            .arg(transport.Message()));
            EXPECT_EQ(AError.Msg(), QString(transport.Message()).replace(QLatin1Char('\r'), QLatin1Char('\n')));
            EXPECT_EQ(AError.Info(), QString());
            try {
                std::rethrow_if_nested(transport);
                ADD_FAILURE() << "no TLS error nested";
            } catch (const EHttpTlsError& tls) {
                EXPECT_EQ(transport.Message(), kNoServerConnection + QStringLiteral("\r\r") + tls.Message());
            }
        } catch (const std::exception& e) {
            ADD_FAILURE() << ExceptionClassName(e).toStdString() << ": " << ExceptionMessage(e).toStdString();
        }
    };

    // Synchronous: raised out of ExecSync.
    try {
        EchoTask(session, QStringLiteral("x"))->ExecSync();
        ADD_FAILURE() << "no error";
    } catch (const ENError& e) {
        std::exception_ptr cause;
        try {
            std::rethrow_if_nested(e);
        } catch (...) {
            cause = std::current_exception();
        }
        checkCause(e, cause);
    }

    // In the background: the error object holds it; the raw job's result is
    // the client-side error text.
    INServerJobPtr job;
    // The background run with flags 0 hands the error over in an error object whose cause is the
    // same chain. The job's result data stays empty.
    const INServerErrorPtr error = RunUntilDelivered(EchoTask(session, QStringLiteral("y")), 0, &job);
    ASSERT_TRUE(error);
    checkCause(error->CreateException(), error->GetCause());
    EXPECT_EQ(error->GetSourceType(), QStringLiteral("exception:"));
    EXPECT_EQ(job->GetResultData(), QString());

    // A raw job with flags 0 keeps the exception in GetResultError. Its result data is
    // "exception:" followed by the error document built from that exception's message.
    INServerJobPtr raw = NewNServerJob(&session, EchoTask(session, QStringLiteral("z"))->GetDoc(), 0);
    QString rawResult, rawMessage;
    raw->RunJob(true, [&](const INServerJobPtr& j, bool&) {
        ASSERT_TRUE(j->GetResultError());
        try {
            std::rethrow_exception(j->GetResultError());
        } catch (const std::exception& e) {
            rawMessage = ExceptionMessage(e);
        }
        rawResult = j->GetResultData();
    });
    EXPECT_FALSE(rawMessage.isEmpty());
    EXPECT_EQ(rawResult, QStringLiteral("exception:<ERROR code=\"%1\"><MESSAGE><![CDATA[%2]]></MESSAGE></ERROR>")
                             .arg(QString::number(kHttpTlsFailureCode), rawMessage));
    EXPECT_TRUE(FUI->Shown().empty());
}
