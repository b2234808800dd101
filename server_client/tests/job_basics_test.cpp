// Job pieces that need no server: TRUST_CODE, polling pauses, status reading,
// task documents and the hand-over to the main thread.

#include "common/XmlNodes.h"
#include "server_client/MainThreadCalls.h"
#include "server_client/NServer.h"
#include "server_client/NServerTask.h"
#include "server_client/TextConvert.h"
#include "server_client/tests/support/QtTestApp.h"

#include <QCryptographicHash>
#include <QThreadPool>
#include <atomic>
#include <gtest/gtest.h>

// Covers job pieces that run without a server. These are the TRUST_CODE digest, the poll-pause
// sequence, reading job status from XML or an array, building task documents and setting their
// attributes and parameters, a job that outlives its session, and a worker thread handing calls to
// the main thread. Each test builds its objects locally, and only the last one uses a thread pool
// with a main thread that waits.
TEST(TrustCode, DigestOfNameAndSixAttributes)
{
    const auto md5 = [](const char* text) {
        return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex());
    };
    EXPECT_EQ(TaskTrustCode(ParseXMLRoot(QStringLiteral("<CLIENTUPDATE action=\"get_resource_description\"/>"))),
              md5("CLIENTUPDATEget_resource_description"));
    // Traced digest input: the root name R, then action a, ID 2, VERSION 3, DOCUMENT_ID 4,
    // DOCUMENTCLASS_ID 5 and ref_name r, giving "Ra2345r". Attribute x is left out.
    EXPECT_EQ(TaskTrustCode(ParseXMLRoot(QStringLiteral("<R ref_name=\"r\" DOCUMENTCLASS_ID=\"5\" DOCUMENT_ID=\"4\" "
                                                        "VERSION=\"3\" ID=\"2\" action=\"a\" x=\"no\"/>"))),
              md5("Ra2345r"));
    // A non-ASCII action is hashed by its UTF-8 bytes.
    EXPECT_EQ(TaskTrustCode(ParseXMLRoot(QString::fromUtf8("<Z action=\"\xD1\x8F\"/>"))), md5("Z\xD1\x8F"));
}

TEST(JobPollPause, Sequence)
{
    // Pauses double from 500 ms and stop at 30000 ms, which the sixth doubling would exceed, so
    // the seventh and later polls pause 30 s.
    const int expected[] = {500, 1000, 2000, 4000, 8000, 16000, 30000, 30000};
    for (int p = 1; p <= 8; ++p)
        EXPECT_EQ(JobPollPause(p), expected[p - 1]);
}

TEST(JobStatus, XmlAndArrayForms)
{
    // The XML form reads the attributes of the status child, and a missing local_task_name reads
    // as empty. 4 done of 10 is not complete.
    const TNServerJobStatus s = TNServerJobStatus::FromReply(QStringLiteral(
        "<JOB><status global_work_amount=\"10\" global_completion_status=\"4\" global_task_name=\"Загрузка\" "
        "local_work_amount=\"2\" local_completion_status=\"1\"/></JOB>"));
    EXPECT_EQ(s.globalWorkAmount, 10);
    EXPECT_EQ(s.globalCompletionStatus, 4);
    EXPECT_EQ(s.globalTaskName, QStringLiteral("Загрузка"));
    EXPECT_EQ(s.localCompletionStatus, 1);
    EXPECT_EQ(s.localTaskName, "");
    EXPECT_FALSE(s.IsComplete());

    // The array form is ordered as global amount, global status, global name, local amount, local
    // status and local name. 0 of 0 and 1 of 1 count as complete.
    const TNServerJobStatus a = TNServerJobStatus::FromReply(QVariantList{0, 0, "g", 1, 1, "l"});
    EXPECT_TRUE(a.IsComplete());
    EXPECT_EQ(a.localTaskName, "l");
}

TEST(JobStatus, BadReplies)
{
    try {
        TNServerJobStatus::FromReply(QStringLiteral("<JOB/>"));
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "XML format error: child node with name \"status\" not found");
    }
    // A status with required attributes missing fails a variant cast. Text that is not XML fails
    // outright. An array shorter than six fails a bounds check.
    EXPECT_THROW(TNServerJobStatus::FromReply(QStringLiteral("<JOB><status global_work_amount=\"1\"/></JOB>")),
                 EVariantTypeCastError);
    EXPECT_THROW(TNServerJobStatus::FromReply(QStringLiteral("job done")), Exception);
    EXPECT_THROW(TNServerJobStatus::FromReply(QVariantList{1, 2}), EVariantBoundsError);
}

TEST(NServerTask, BuildsDocuments)
{
    TNServer server;
    // Type 1 with clientUpdate builds CLIENTUPDATE with an action, type 2 builds REFERENCE with
    // ref_name, and type 3 with "x" is refused.
    INServerTaskPtr t = GetNServerTaskIntf(&server, 1, QStringLiteral("clientUpdate"), QStringLiteral("get_file"));
    EXPECT_EQ(t->GetXML(), "<CLIENTUPDATE action=\"get_file\"/>");
    EXPECT_EQ(GetNServerTaskIntf(&server, 2, QStringLiteral("Goods"), QString())->GetXML(),
              "<REFERENCE ref_name=\"Goods\"/>");
    try {
        GetNServerTaskIntf(&server, 3, QStringLiteral("x"), QString());
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "GetNServerTaskIntf: Invalid ProcType!");
    }

    EXPECT_TRUE(t->GetTaskAttr(QStringLiteral("missing")).isNull());
    t->SetTaskAttr(QStringLiteral("n"), 5);
    EXPECT_EQ(t->GetTaskAttr(QStringLiteral("n")).toString(), "5");
    EXPECT_TRUE(t->GetTaskParam(QStringLiteral("FILE")).isNull());
    t->SetTaskParam(QStringLiteral("FILE"), QStringLiteral("a]]>b"));
    // Parameter names ignore case: FILE, file and File are one parameter, and the last value set
    // wins.
    t->SetTaskParam(QStringLiteral("file"), QStringLiteral("second"));
    EXPECT_EQ(t->GetTaskParam(QStringLiteral("File")).toString(), "second");
    EXPECT_EQ(t->GetServer(), &server);
}

// The parameter's element holds just the one CDATA section afterwards, so the
// server reads what GetTaskParam reads; a lone section keeps its node.
TEST(NServerTask, SetTaskParamLeavesOneSection)
{
    // The task before: without DATA, and with DATA holding each of these.
    const char* const before[] = {nullptr, "", "old", "<![CDATA[old]]>", "a<![CDATA[b]]>", "<X/>"};
    TNServer server;
    for (const char* content : before) {
        const QString xml = content ? QStringLiteral("<TEST><DATA>%1</DATA></TEST>").arg(QString::fromUtf8(content))
                                    : QStringLiteral("<TEST/>");
        INServerTaskPtr t = GetNServerTaskIntf(&server, ParseXMLRoot(xml));
        TXmlNode data;
        const TXmlNode first =
            FindChildNode(t->GetDoc(), QStringLiteral("DATA"), data) ? data.FirstChild() : TXmlNode();
        t->SetTaskParam(QStringLiteral("DATA"), QStringLiteral("new"));
        EXPECT_EQ(t->GetXML(), QStringLiteral("<TEST><DATA><![CDATA[new]]></DATA></TEST>")) << xml.toStdString();
        EXPECT_EQ(t->GetTaskParam(QStringLiteral("DATA")).toString(), "new");
        // Only when DATA already began with a CDATA section must that same node remain. Other
        // contents are replaced by a new section.
        if (first.NodeType() == ntCData) {
            EXPECT_EQ(GetChildNode(t->GetDoc(), QStringLiteral("DATA")).FirstChild(), first);
        }
    }
}

TEST(NServerTask, UninitialisedSessionRaises)
{
    TNServer server;
    INServerTaskPtr t = GetNServerTaskIntf(&server, 1, QStringLiteral("X"), QStringLiteral("y"));
    try {
        // Running a task of a session that was never initialised raises instead of sending
        // anything.
        t->ExecSync();
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Server connection is not initialized");
    }
}

// A job may outlive its session: it then has none, and running it again
// raises instead of reaching the session that is gone.
TEST(NServerJob, OutlivesItsSession)
{
    auto server = std::make_unique<TNServer>();
    INServerJobPtr job =
        NewNServerJob(server.get(), ParseXMLRoot(QStringLiteral("<TEST action=\"echo\"/>")), NSJ_SEND_IN_CALLER);
    EXPECT_EQ(job->GetServer(), server.get());
    // Destroying the session clears the job's link to it rather than leaving it dangling.
    server.reset();
    EXPECT_EQ(job->GetServer(), nullptr);
    try {
        job->RunJob(true, {});
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Server connection is not initialized");
    }
}

TEST(MainThreadCalls, WorkerCallRunsOnMainThreadAndCarriesErrors)
{
    std::atomic<bool> done{false};
    std::atomic<bool> ranOnMain{false};
    std::atomic<bool> errorCarried{false};
    // The worker thread runs one call that must execute on the main thread and one that throws
    // there. The second call's exception must come back to the worker.
    QThreadPool::globalInstance()->start([&] {
        RunOnMainThread([&] { ranOnMain = IsMainThread(); });
        try {
            RunOnMainThread([] { throw Exception(QStringLiteral("boom")); });
        } catch (const Exception& e) {
            errorCarried = e.Message() == QLatin1String("boom");
        }
        done = true;
        NotifyMainThreadWaiters();
    });
    // A main thread blocked in a wait serves the worker's calls.
    WaitServingMainThreadCalls([&] { return done.load(); });
    EXPECT_TRUE(ranOnMain);
    EXPECT_TRUE(errorCarried);
}
