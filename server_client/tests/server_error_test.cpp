// Server error objects: classification of result texts, the error document,
// ignore entries, the batch check and client-side error results.

#include "common/ENError.h"
#include "common/XmlNodes.h"
#include "server_client/NServer.h"
#include "server_client/NServerError.h"
#include "server_client/TextConvert.h"

#include "server_client/tests/support/QtTestApp.h"

#include <gtest/gtest.h>

namespace {
// The message is split across two CDATA sections that are read back joined. The <other/> element
// between the IGNORE_PARAMS entries is skipped, so two entries count, and the second has an empty
// CODE.
const QString kDoc = QStringLiteral(
    "<ERROR code=\"77\"><MESSAGE><![CDATA[Нельзя]]><![CDATA[ так]]></MESSAGE><ALTERMSG><![CDATA[alt]]></ALTERMSG>"
    "<PARAMS><![CDATA[p=1]]></PARAMS><ignore_params><IGNORE_PARAMS CODE=\"c1\" PARAM=\"v1\"/><other/>"
    "<IGNORE_PARAMS CODE=\"\" PARAM=\"v2\"/></ignore_params></ERROR>");
}

TEST(ParseServerError, ClassifiesTexts)
{
    struct Case {
        QString Text;
        bool IsError;
        QString SourceType;
        int Code;
    };
    // Only the exact lowercase prefixes "error:" and "exception:" followed by an ERROR document,
    // or the "TAV-" prefix, count as errors. A missing code attribute gives -1. For TAV texts,
    // "0123: boom" gives 123, "12: x" gives -1 and a bare "7" gives 7.
    const Case cases[] = {
        {QStringLiteral("error:<ERROR code=\"8\"/>"), true, "error:", 8},
        {QStringLiteral("exception:<ERROR code=\"-2147467260\"/>"), true, "exception:", E_ABORT_CODE},
        {QStringLiteral("error:<ERROR/>"), true, "error:", -1},
        {QStringLiteral("TAV-0123: boom"), true, "TAV-", 123},
        {QStringLiteral("TAV-12: x"), true, "TAV-", -1},
        {QStringLiteral("TAV-7"), true, "TAV-", 7},
        {QStringLiteral("Error:<ERROR/>"), false, "", 0},
        {QStringLiteral("<RESULT/>"), false, "", 0},
        {QString(), false, "", 0},
    };
    for (const Case& c : cases) {
        INServerErrorPtr error;
        // The return value says whether the text is an error, and for any other text the out
        // pointer is left null.
        ASSERT_EQ(ParseServerError(c.Text, error), c.IsError) << c.Text.toStdString();
        if (!c.IsError) {
            EXPECT_FALSE(error);
            continue;
        }
        EXPECT_EQ(error->GetSourceType(), c.SourceType);
        EXPECT_EQ(error->GetCode(), c.Code) << c.Text.toStdString();
    }
}

TEST(ParseServerError, TavMessage)
{
    INServerErrorPtr error;
    ASSERT_TRUE(ParseServerError(QStringLiteral("TAV-0042: fault"), error));
    // The message is a fixed lead line, a carriage return, then the whole text. A TAV error has no
    // error document, so GetErrorXML is empty.
    EXPECT_EQ(error->GetMessage(), QStringLiteral("Произошла серверная ошибка\rTAV-0042: fault"));
    EXPECT_EQ(error->GetSourceData(), "TAV-0042: fault");
    EXPECT_EQ(error->GetErrorXML(), "");
}

TEST(ParseServerError, ReadsErrorDocument)
{
    INServerErrorPtr error;
    // The blanks after "error:" are trimmed: both the source data and the error XML equal kDoc
    // exactly.
    ASSERT_TRUE(ParseServerError(QStringLiteral("error:  ") + kDoc, error));
    EXPECT_EQ(error->GetSourceData(), kDoc);
    EXPECT_EQ(error->GetErrorXML(), kDoc);
    EXPECT_EQ(error->GetMessage(), QStringLiteral("Нельзя так"));
    EXPECT_EQ(error->GetExInfo(), "alt");
    EXPECT_EQ(error->GetParams(), "p=1");
    EXPECT_EQ(error->GetCode(), 77);
    EXPECT_TRUE(error->GetIgnorable());
    ASSERT_EQ(error->GetIgnoreParamCount(), 2);
    EXPECT_EQ(error->GetIgnoreParamCode(0), "c1");
    EXPECT_EQ(error->GetIgnoreParamValue(1), "v2");
    EXPECT_FALSE(error->GetHandled());

    // The exception takes the message, ALTERMSG as Info, the params, the code and both ignore
    // entries.
    const ENError e = error->CreateException();
    EXPECT_EQ(e.Msg(), QStringLiteral("Нельзя так"));
    EXPECT_EQ(e.Info(), "alt");
    EXPECT_EQ(e.Params(), "p=1");
    EXPECT_EQ(e.Code(), 77);
    ASSERT_TRUE(e.IgnoreParams());
    EXPECT_EQ(e.IgnoreParams()->Count(), 2);
}

TEST(ParseServerError, MalformedDocumentsRaise)
{
    INServerErrorPtr error;
    // A comment-only document, an empty one, a non-numeric code, a truncated document and two
    // roots all raise. The offset 17 is counted after the prefix: <ERROR code="5"/> is 17
    // characters long.
    EXPECT_THROW(ParseServerError(QStringLiteral("error:<!-- none -->"), error), Exception);
    try {
        ParseServerError(QStringLiteral("error:"), error);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().startsWith("XML format error: root not found!")) << e.Message().toStdString();
    }
    EXPECT_THROW(ParseServerError(QStringLiteral("error:<ERROR code=\"x1\"/>"), error), EConvertError);
    EXPECT_THROW(ParseServerError(QStringLiteral("error:<ERROR><MESSAGE>"), error), Exception);
    try {
        ParseServerError(QStringLiteral("error:<ERROR code=\"5\"/><ERROR code=\"6\"/>"), error);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "XML parse error: More than one root element (offset 17)");
    }
}

TEST(ServerError, RaiseOrAbort)
{
    INServerErrorPtr error;
    ParseServerError(QStringLiteral("error:<ERROR code=\"5\"><MESSAGE><![CDATA[m]]></MESSAGE></ERROR>"), error);
    // An unhandled error raises ENError, and after SetHandled(true) it raises EAbort instead.
    // ReraiseOrAbort does nothing for a null exception_ptr, and for a stored one this handled
    // error raises EAbort.
    EXPECT_THROW(error->RaiseOrAbort(), ENError);
    error->SetHandled(true);
    EXPECT_THROW(error->RaiseOrAbort(), EAbort);
    std::exception_ptr none;
    EXPECT_NO_THROW(error->ReraiseOrAbort(none));
    std::exception_ptr some = std::make_exception_ptr(Exception(QStringLiteral("x")));
    EXPECT_THROW(error->ReraiseOrAbort(some), EAbort);
}

TEST(ServerError, AssignIgnoreParams)
{
    TNServer server;
    struct Case {
        QString Doc;
        bool CodeOnly;
        QString Expected;
    };
    const Case cases[] = {
        {kDoc, false, "<T><ignore_exception id=\"c1\" param=\"v1\"/></T>"},
        {kDoc, true, "<T><ignore_exception id=\"c1\"/></T>"},
        // A container without entries: one entry with the error's own code.
        {"<ERROR code=\"12\"><IGNORE_PARAMS/></ERROR>", false, "<T><ignore_exception id=\"12\"/></T>"},
    };
    for (const Case& c : cases) {
        INServerErrorPtr error;
        ASSERT_TRUE(ParseServerError(QStringLiteral("error:") + c.Doc, error));
        // A new job per case starts from an empty <T/>, so each expected text holds only that
        // case's entries. In the kDoc cases only the c1 entry is written; the entry with an empty
        // CODE adds nothing.
        INServerJobPtr job = NewNServerJob(&server, ParseXMLRoot(QStringLiteral("<T/>")), 1);
        error->AssignIgnoreParams(job, c.CodeOnly);
        EXPECT_EQ(job->GetTaskDoc().Xml(), c.Expected);
    }
}

TEST(ParseJobResult, ErrorClearsResult)
{
    TNServer server;
    INServerJobPtr job = NewNServerJob(&server, ParseXMLRoot(QStringLiteral("<X action=\"a\"/>")), 1);
    // For an error result ParseJobResult returns true and clears the job's result data. For a
    // normal result the data stays and the error pointer is null.
    job->SetResultData(QStringLiteral("error:<ERROR code=\"3\"/>"));
    INServerErrorPtr error;
    EXPECT_TRUE(ParseJobResult(job, error));
    EXPECT_EQ(error->GetCode(), 3);
    EXPECT_EQ(job->GetResultData(), "");

    job->SetResultData(QStringLiteral("<R/>"));
    EXPECT_FALSE(ParseJobResult(job, error));
    EXPECT_FALSE(error);
    EXPECT_EQ(job->GetResultData(), "<R/>");
}

TEST(ParseJobResult, BatchRemovesCompletedAndReportsFailed)
{
    TNServer server;
    INServerJobPtr job = NewNServerJob(
        &server, ParseXMLRoot(QStringLiteral("<TASK><ignore_exception id=\"1\"/><A/><B/><C/></TASK>")), 1);
    // The inner ERROR document sits in errStr as two CDATA sections split at "]]>". Completed
    // subtask A is removed from the task, while the failed B and C and the ignore_exception entry
    // stay. B's errStr is what gets reported, since C has none.
    job->SetResultData(QStringLiteral(
        "<TASK><A completed=\"true\"/><B completed=\"false\"><errStr><![CDATA[<ERROR code=\"9\"><MESSAGE>"
        "<![CDATA[b failed]]]]><![CDATA[></MESSAGE></ERROR>]]></errStr></B><C completed=\"false\"/></TASK>"));
    INServerErrorPtr error;
    ASSERT_TRUE(ParseJobResult(job, error));
    EXPECT_EQ(error->GetCode(), 9);
    EXPECT_EQ(error->GetMessage(), "b failed");
    EXPECT_EQ(job->GetTaskDoc().Xml(), "<TASK><ignore_exception id=\"1\"/><B/><C/></TASK>");
    // In the batch case the result data is not cleared, unlike a plain error result.
    EXPECT_TRUE(job->GetResultData().startsWith("<TASK><A completed=\"true\""));
}

TEST(ParseJobResult, BatchWithoutFailureAndBadResult)
{
    TNServer server;
    INServerJobPtr job = NewNServerJob(&server, ParseXMLRoot(QStringLiteral("<TASK><A/><B/></TASK>")), 1);
    // B carries no completed attribute and stays in the task. Nothing failed, so the call returns
    // false. A result that is not XML raises.
    job->SetResultData(QStringLiteral("<TASK><A completed=\"true\"/><B/></TASK>"));
    INServerErrorPtr error;
    EXPECT_FALSE(ParseJobResult(job, error));
    EXPECT_EQ(job->GetTaskDoc().Xml(), "<TASK><B/></TASK>");

    job->SetResultData(QStringLiteral("not xml"));
    EXPECT_THROW(ParseJobResult(job, error), Exception);
}

TEST(ExceptionToResult, Forms)
{
    // A TAV text passes through unchanged. Any other message is wrapped as an exception: document
    // in CDATA, with "]]>" split across two sections. Only exceptions that carry a code, such as
    // ENError and EOleSysError here, get a code attribute.
    EXPECT_EQ(ExceptionToResult(Exception(QStringLiteral("TAV-0001: x"))), "TAV-0001: x");
    EXPECT_EQ(ExceptionToResult(Exception(QStringLiteral("plain ]]> text"))),
              "exception:<ERROR><MESSAGE><![CDATA[plain ]]]]><![CDATA[> text]]></MESSAGE></ERROR>");
    const QString fromN = ExceptionToResult(ENError(QStringLiteral("lost"), E_ABORT_CODE));
    EXPECT_EQ(fromN, "exception:<ERROR code=\"-2147467260\"><MESSAGE><![CDATA[lost]]></MESSAGE></ERROR>");
    EXPECT_EQ(ExceptionToResult(EOleSysError(QStringLiteral("com"), 5)),
              "exception:<ERROR code=\"5\"><MESSAGE><![CDATA[com]]></MESSAGE></ERROR>");

    INServerErrorPtr error;
    // Parsing the wrapped text back gives the original message, and code -1 because no code
    // attribute was written.
    ASSERT_TRUE(ParseServerError(ExceptionToResult(Exception(QStringLiteral("plain ]]> text"))), error));
    EXPECT_EQ(error->GetMessage(), "plain ]]> text");
    EXPECT_EQ(error->GetCode(), -1);
}
