// What the HTTP connection sends and how it decodes replies, seen on a small
// recording server.

#include "common/Compression.h"
#include "common/ENError.h"
#include "http/HttpErrors.h"
#include "server_client/HttpConnection.h"
#include "server_client/tests/support/CaptureHttpServer.h"

#include <QUrlQuery>
#include <gtest/gtest.h>

// Records what the HTTP connection sends and checks how it decodes the server's replies, using
// CaptureHttpServer as the other side. Connect points a connection at the capture server,
// optionally with a given library, and sets session ID 5<<32, a value wider than 32 bits. Each
// test sends jobs, then reads FServer.Requests() for bodies and headers, or first sets a canned
// reply with SetReply and checks what the connection returns or raises.
class HttpWireTest : public ::testing::Test {
protected:
    std::unique_ptr<TfxHTTPConnection> Connect(const QString& AHttpLib = QString())
    {
        THttpConnectionSettings s;
        s.URL = FServer.Url();
        s.HttpLib = AHttpLib;
        auto c = std::make_unique<TfxHTTPConnection>(s);
        c->SetSessionID(int64_t(5) << 32);
        return c;
    }
    CaptureHttpServer FServer;
};

TEST_F(HttpWireTest, RawBodyCompressedAboveBoundary)
{
    auto c = Connect();
    const QString at = QString(8192 - 5, QLatin1Char('a'));
    // "<X>" is 3 bytes, then 8187 a's, then "</" adds 2, for 8192 in all. Adding "</X" instead
    // gives 8193. So a body of 8192 bytes goes raw, and one byte more is sent with the gzipv2
    // marker.
    c->ProcessJob(QStringLiteral("<X>") + at + QStringLiteral("</X>").left(2), true); // 8192 bytes
    c->ProcessJob(QStringLiteral("<X>") + at + QStringLiteral("</X>").left(3), true); // 8193 bytes
    const auto requests = FServer.Requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].Body.size(), 8192);
    EXPECT_FALSE(requests[0].Body.startsWith("gzipv2"));
    EXPECT_TRUE(requests[1].Body.startsWith("gzipv2"));
    QByteArray unpacked = requests[1].Body;
    DecompressIfMarked(unpacked);
    EXPECT_EQ(unpacked.size(), 8193);
    for (const auto& r : requests) {
        EXPECT_EQ(r.Headers.value("method"), "job_process");
        EXPECT_EQ(r.Headers.value("sessionid"), QByteArray::number(int64_t(5) << 32));
        EXPECT_EQ(r.Headers.value("content-type"), "application/octet-stream");
    }
}

TEST_F(HttpWireTest, FormFieldsWithoutCompression)
{
    auto c = Connect(QStringLiteral("winhttp"));
    // With compression off, the job goes as form fields. method and sessionid travel in the body
    // rather than as headers, and the underscore is percent-encoded as %5F.
    c->ProcessJob(QStringLiteral("<X a=\"1\">я&amp;</X>"), false);
    c->GetMetadata(QStringLiteral("Goods"));
    const auto requests = FServer.Requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_TRUE(requests[0].Headers.value("content-type").startsWith("application/x-www-form-urlencoded"));
    EXPECT_FALSE(requests[0].Headers.contains("method"));
    const QUrlQuery form(QString::fromUtf8(requests[0].Body));
    EXPECT_TRUE(requests[0].Body.startsWith("method=job%5Fprocess&sessionid="));
    EXPECT_EQ(form.queryItemValue("sessionid"), QString::number(int64_t(5) << 32));
    EXPECT_EQ(form.queryItemValue("task", QUrl::FullyDecoded), QStringLiteral("<X a=\"1\">я&amp;</X>"));
    // Either encoding of the underscore is accepted for the metadata request.
    EXPECT_TRUE(requests[1].Body.contains("provider%5Fname=Goods") || requests[1].Body.contains("provider_name=Goods"));
}

TEST_F(HttpWireTest, ReplyDecoding)
{
    auto c = Connect();
    const QByteArray abc("abc\n\0", 5);
    // The packed reply ends in a newline and a NUL, and ProcessJob returns only "abc", so that
    // trailing newline and NUL do not reach the caller. The next checks show "gzip" without the v2
    // marker is taken as plain text, whitespace alone decodes to an empty result, and a damaged
    // member raises EZDecompressionError.
    FServer.SetReply(200, "OK", "gzipv2" + GzipMember(abc.constData(), size_t(abc.size())));
    EXPECT_EQ(c->ProcessJob(QStringLiteral("<X/>"), true), "abc");
    FServer.SetReply(200, "OK", "gzip");
    EXPECT_EQ(c->FetchJob(1), "gzip");
    FServer.SetReply(200, "OK", "gzipv2" + GzipMember(" \r\n", 3));
    EXPECT_EQ(c->FetchJob(1), "");
    FServer.SetReply(200, "OK", "gzipv2 damaged member");
    EXPECT_THROW(c->FetchJob(1), EZDecompressionError);
}

TEST_F(HttpWireTest, JobNumbersAndStatuses)
{
    auto c = Connect();
    FServer.SetReply(200, "OK", "<JOB job_id=\"42\"/>");
    EXPECT_EQ(c->StartJob(QStringLiteral("<X/>")), 42);
    FServer.SetReply(200, "OK", "<JOB ok=\"0\"/>");
    EXPECT_FALSE(c->CancelJob(42));
    FServer.SetReply(200, "OK", "<JOB ok=\"1\"/>");
    EXPECT_TRUE(c->CancelJob(42));
    FServer.SetReply(200, "OK", "<JOB/>");
    try {
        c->StartJob(QStringLiteral("<X/>"));
        FAIL();
    } catch (const Exception& e) {
        // A reply without job_id fails XML extraction, while a job_id that is not a number fails
        // conversion.
        EXPECT_EQ(e.Message(), "XMLPr.ExtractVal:\rXML format error!");
    }
    FServer.SetReply(200, "OK", "<JOB job_id=\"x\"/>");
    EXPECT_THROW(c->StartJob(QStringLiteral("<X/>")), EConvertError);
}

TEST_F(HttpWireTest, ErrorStatus)
{
    // For both libraries a status of 500 raises a plain Exception, not ENError, and its message
    // carries the reason phrase.
    for (const char* lib : {"INDY", "WINHTTP"}) {
        auto c = Connect(QString::fromLatin1(lib));
        FServer.SetReply(500, "Internal Server Error", "<ERROR/>");
        try {
            c->FetchJob(1);
            FAIL() << lib;
        } catch (const ENError&) {
            FAIL() << lib;
        } catch (const Exception& e) {
            EXPECT_TRUE(e.Message().contains("Internal Server Error")) << lib << e.Message().toStdString();
        }
    }
}
