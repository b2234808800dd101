// Jobs over CORBA: long jobs with status polling and fetch, cancel,
// metadata, and "gzipv2" messages both ways.

#include "common/Compression.h"
#include "common/ENError.h"
#include "common/XmlElement.h"
#include "common/XmlNodes.h"
#include "server_client/Metadata.h"
#include "server_client/NServerJob.h"
#include "server_client/NServerTask.h"
#include "server_client/tests/support/TestTasks.h"
#include "server_client/corba_tests/support/CorbaFixture.h"
#include "server_client/tests/support/QtTestApp.h"

#include <QJsonArray>

namespace {

QString LongText(int ALength)
{
    QString text;
    while (text.size() < ALength)
        text += QStringLiteral("Строка %1 of the echo; ").arg(text.size());
    return text;
}

} // namespace

class CorbaJobsTest : public CorbaFixture {
protected:
    void StartAndLogin(const QJsonObject& AData = {})
    {
        StartCorba({}, AData);
        FServer.Open(QStringLiteral("ivanov"), QStringLiteral("secret"), 0, Date());
    }
};

TEST_F(CorbaJobsTest, LongJobPolledAndFetched)
{
    StartAndLogin();
    INServerJobPtr job = NewNServerJob(&FServer, LongTask(FServer, 200, 3)->GetDoc(), NSJ_SEND_IN_CALLER);
    std::vector<TNServerJobStatus> reports;
    job->SetStatusProc([&](const TNServerJobStatus& s) { reports.push_back(s); });
    QString result;
    bool finished = false;
    job->RunJob(false, [&](const INServerJobPtr& j, bool&) {
        result = j->GetResultData();
        finished = true;
    });
    EXPECT_GT(job->GetJobID(), 0);
    ASSERT_TRUE(ProcessEventsUntil([&] { return finished; }));
    EXPECT_TRUE(result.startsWith("<TEST")) << result.toStdString();
    ASSERT_FALSE(reports.empty());
    EXPECT_TRUE(reports.back().IsComplete());
    EXPECT_EQ(reports.back().globalWorkAmount, 3);
    EXPECT_EQ(reports.back().globalTaskName, QStringLiteral("Расчёт"));
}

TEST_F(CorbaJobsTest, StatusIsTheArrayOfSixAndCancelStopsTheJob)
{
    StartAndLogin();
    std::shared_ptr<TCorbaIntf> corba = Corba();
    INServerTaskPtr task = LongTask(FServer, 20000, 100);
    task->SetTaskAttr(QStringLiteral("TRUST_CODE"), TaskTrustCode(task->GetDoc()));
    const int32_t id = corba->StartJob(task->GetXML());
    ASSERT_GT(id, 0);
    const QVariant status = corba->GetJobStatus(id);
    ASSERT_EQ(status.typeId(), QMetaType::QVariantList);
    const QVariantList values = status.toList();
    ASSERT_EQ(values.size(), 6);
    EXPECT_EQ(values[0].toInt(), 100);
    EXPECT_EQ(values[2].toString(), QStringLiteral("Расчёт"));
    EXPECT_TRUE(corba->CancelJob(id));
    const QString result = corba->FetchJob(id);
    INServerErrorPtr error;
    ASSERT_TRUE(ParseServerError(result, error)) << result.toStdString();
    EXPECT_EQ(error->GetCode(), 9);
    // An unknown job: the server's error with the library's code.
    try {
        corba->GetJobStatus(id + 1000);
        FAIL();
    } catch (const EOleSysError& e) {
        EXPECT_EQ(e.ErrorCode(), HB_E_SERVER_ERROR);
        EXPECT_TRUE(e.Message().endsWith("Job not found")) << e.Message().toStdString();
    }
    EXPECT_FALSE(corba->CancelJob(id));
}

// The worker keeps the connection and the proxy it calls: a session closed,
// set up anew or destroyed while its job polls leaves the job an error of
// its own to deliver.
TEST_F(CorbaJobsTest, SessionEndsWhileItsJobPolls)
{
    StartCorba();
    const TMemIniFile ini = CorbaIni({{QStringLiteral("Server"), FCorba->Address()}});
    // A poll after the proxies are gone, or one on the way that the server
    // answers for the ended session.
    EndSessionsWhileJobsPoll(
        [&ini](TNServer& server) { server.Init(&ini); }, 50,
        {QStringLiteral("Нет соединения с сервером"), QStringLiteral("HTTP/1.1 500 Session not found")});
}

TEST_F(CorbaJobsTest, MetadataThroughTheDataSetProvider)
{
    QJsonArray fields{QJsonObject{{"name", "ID"}, {"type", 2}, {"len", 4}},
                      QJsonObject{{"name", "PRICE"}, {"type", 3}, {"len", 18}, {"scale", 2}}};
    QJsonObject goods{{"fields", fields}, {"header", QJsonArray{}}, {"params", QJsonArray{}}, {"rows", QJsonArray{}}};
    StartAndLogin(QJsonObject{{"providers", QJsonObject{{"Goods", goods}}}});
    TNServerMetadata m;
    FServer.GetMetadata(QStringLiteral("Goods"), m);
    ASSERT_EQ(m.Fields.size(), 2);
    EXPECT_EQ(m.Fields[1].Name, "PRICE");
    EXPECT_EQ(m.Fields[1].Scale, 2);
    EXPECT_THROW(FServer.GetMetadata(QStringLiteral("Nope"), m), Exception);
}

TEST_F(CorbaJobsTest, LargeMessagesTravelCompressedBothWays)
{
    StartAndLogin();
    const QString big = LongText(40000);
    INServerTaskPtr task = EchoTask(FServer, big);
    EXPECT_EQ(GetTagCDataText(task->ExecXML(), QStringLiteral("DATA")), big);

    // The same task as bytes through ITransactEngineEx: a compressed request
    // is understood and the large reply comes back compressed.
    QByteArray request = task->GetXML().toUtf8();
    CompressIfLarge(request);
    ASSERT_TRUE(request.startsWith(GzipMarker));
    ComPtr<ITransactEngineEx> ex = Corba()->TransactEngine().As<ITransactEngineEx>();
    ASSERT_TRUE(ex);
    int32_t length = 0;
    uint8_t* reply = nullptr;
    ASSERT_EQ(
        ex->ProcessJob(int32_t(request.size()), reinterpret_cast<const uint8_t*>(request.constData()), &length, &reply),
        S_OK);
    QByteArray data(reinterpret_cast<const char*>(reply), length);
    CoTaskMemFree(reply);
    ASSERT_TRUE(data.startsWith(GzipMarker));
    EXPECT_LT(data.size(), big.toUtf8().size());
    DecompressIfMarked(data);
    EXPECT_TRUE(QString::fromUtf8(data).contains(big));

    // Small messages stay plain.
    INServerTaskPtr small = EchoTask(FServer, QStringLiteral("мало"));
    EXPECT_EQ(GetTagCDataText(small->ExecXML(), QStringLiteral("DATA")), QStringLiteral("мало"));
}
