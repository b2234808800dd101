// Bad replies: each gives its error once, through the job machinery, and the
// session stays usable. A recording server plays the replies.

#include "common/ENError.h"
#include "common/ScriptedUserInterface.h"
#include "server_client/Fetch.h"
#include "server_client/HttpConnection.h"
#include "server_client/NServer.h"
#include "server_client/NServerTask.h"
#include "server_client/tests/support/CaptureHttpServer.h"
#include "server_client/tests/support/QtTestApp.h"

#include <gtest/gtest.h>

// Each test gets a fresh capture server and a TNServer bound to it over HTTP, and the scripted
// user interface records every dialog, so a test can check that a bad reply raised an error
// without also showing one.
class BadInputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetUserInterface(FUI);
        // The job sleep procedure is replaced with one that returns at once, so steps that would
        // sleep between job requests do not wait.
        SetJobSleepProc([](int) {});
        THttpConnectionSettings s;
        s.URL = FHttp.Url();
        FServer.Init(std::make_shared<TfxHTTPConnection>(s));
    }
    void TearDown() override
    {
        // Both global hooks are cleared so nothing set here is used after this fixture's objects
        // are destroyed.
        SetJobSleepProc(nullptr);
        SetUserInterface(nullptr);
    }

    // The message of the error a synchronous task raises for these replies.
    QString FailureOf(const QList<QByteArray>& AReplies, bool AXml = false)
    {
        // Replies are served in queue order, so a case that starts a job queues the follow-up
        // status reply after the "job started:" line.
        FHttp.QueueReplies(AReplies);
        INServerTaskPtr task = GetNServerTaskIntf(&FServer, 1, QStringLiteral("TEST"), QStringLiteral("echo"));
        try {
            // ExecXML parses the reply as XML, so a plain-text reply fails in the parser with
            // "root not found" rather than in the job protocol.
            if (AXml)
                task->ExecXML();
            else
                task->ExecSync();
        } catch (const ENError& e) {
            return e.Msg();
        } catch (const Exception& e) {
            return e.Message();
        }
        // This text starts with none of the expected messages, so a reply that raised nothing
        // fails the check below.
        return QStringLiteral("(no error)");
    }

    // After each failure the same session answers the next request.
    void ExpectUsable()
    {
        // A good reply after the failure must come back through the same TNServer with no dialog
        // shown, so the failure neither broke the session nor reached the user.
        FHttp.QueueReplies({"<OK/>"});
        EXPECT_EQ(GetNServerTaskIntf(&FServer, 1, QStringLiteral("TEST"), QStringLiteral("echo"))->ExecSync(), "<OK/>");
        EXPECT_TRUE(FUI->Shown().empty());
    }

    CaptureHttpServer FHttp;
    TNServer FServer;
    std::shared_ptr<ScriptedUserInterface> FUI = std::make_shared<ScriptedUserInterface>();
};

TEST_F(BadInputTest, RepliesThatAreNotWhatWasExpected)
{
    struct Case {
        QList<QByteArray> Replies;
        bool Xml;
        QString MessageStart;
    };
    // "job started:4x" fails converting the job id; "job started:5" then "<JOB/>" gets past the id
    // but the status reply lacks its status child; with a status but no usable work amount the
    // variant conversion fails.
    const Case cases[] = {
        {{"job failed badly"}, true, "XML format error: root not found!"},
        {{"job started:4x"}, false, "'4x' is not a valid integer value"},
        {{"job started:5", "<JOB/>"}, false, "XML format error: child node with name \"status\" not found"},
        {{"job started:5", "<JOB><status global_work_amount=\"1\"/></JOB>"}, false, "Could not convert variant"},
        {{"error:<!-- no root -->"}, false, "XML format error: root not found!"},
        {{"error:<ERROR code=\"abc\"/>"}, false, "'abc' is not a valid integer value"},
        {{"gzipv2 not a gzip member"}, false, ""},
    };
    for (const Case& c : cases) {
        const QString message = FailureOf(c.Replies, c.Xml);
        // The gzip case expects an empty start, which any message matches, so only this line
        // proves that it failed.
        EXPECT_NE(message, "(no error)");
        EXPECT_TRUE(message.startsWith(c.MessageStart)) << message.toStdString();
        ExpectUsable();
    }
}

TEST_F(BadInputTest, HttpErrorStatusIsAnErrorResult)
{
    FHttp.SetReply(500, "Internal Server Error", "<ERROR/>");
    // FailureOf is called a second time only to print the text when the check fails; the message
    // must name the 500 status.
    EXPECT_TRUE(FailureOf({}).contains("500")) << FailureOf({}).toStdString();
    // A 200 reply is restored before checking that the session still answers.
    FHttp.SetReply(200, "OK", "<OK/>");
    ExpectUsable();
}

TEST_F(BadInputTest, FetchRepliesMissingPieces)
{
    // Valid counters for one row of one field, so each case below fails only in the part it leaves
    // out or breaks.
    const QByteArray counters =
        "recordCount=\"1\" fieldCount=\"1\" rowCount=\"1\" headerCount=\"0\" deletedCount=\"0\" dataVersion=\"3\"";
    struct Case {
        QByteArray Reply;
        QString Message;
    };
    // The cases are a reply with counters but no body, one cut off inside its closing tags, a row
    // of two values where fieldCount is 1, and a count that is not a number.
    const Case cases[] = {
        {"<DATASETFETCH " + counters + "/>", "XMLPr.ExtractVal:\rXML format error!"},
        {"<DATASETFETCH " + counters + " finished=\"1\"><RESULT><![CDATA[1\n]]></RESULT", "Invalid XML format"},
        {"<DATASETFETCH " + counters + " finished=\"1\"><RESULT><![CDATA[1;2\n]]></RESULT></DATASETFETCH>",
         "Variant or safe array index out of bounds"},
        {"<DATASETFETCH recordCount=\"x\"/>", "'x' is not a valid integer value"},
    };
    for (const Case& c : cases) {
        FHttp.QueueReplies({c.Reply});
        QStringList header, deleted;
        bool finished = false;
        TCurrency version;
        int count = 0;
        try {
            // Every argument after the provider name stays empty; only the reply decides the
            // outcome.
            FServer.Fetch(QStringLiteral("P"), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), 0,
                          QVariant(), header, finished, version, count, deleted);
            // Reaching this line means the bad reply was accepted; the expected message names the
            // case.
            ADD_FAILURE() << c.Message.toStdString();
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), c.Message);
        }
        ExpectUsable();
    }
}
