// Dataset fetch and metadata against the emulator.

#include "common/ENError.h"
#include "common/XmlNodes.h"
#include "server_client/Fetch.h"
#include "server_client/Metadata.h"
#include "server_client/tests/support/CaptureHttpServer.h"
#include "server_client/tests/support/EmulatorFixture.h"

#include <QJsonArray>
#include <limits>

namespace {

// A provider of AN rows whose names hold the characters the encoding escapes.
QJsonObject GoodsData(int ARows)
{
    // Each NAME holds ";", a backslash and a line feed; rows with i below ARows / 2 get _version 1
    // and the rest 2, so 10 rows give rows 0 to 4 version 1 and rows 5 to 9 version 2.
    QJsonArray rows;
    for (int i = 0; i < ARows; ++i)
        rows.append(QJsonObject{{"ID", i},
                                {"NAME", QStringLiteral("Товар;%1\\\nстрока").arg(i)},
                                {"PRICE", QStringLiteral("%1.50").arg(i)},
                                {"_version", i < ARows / 2 ? 1 : 2}});
    // Fields are listed in the order ID, NAME, PRICE, which fixes the column numbers in fetched
    // rows: column 0 is ID and column 2 is PRICE.
    QJsonArray fields{QJsonObject{{"name", "ID"}, {"type", 2}, {"len", 4}},
                      QJsonObject{{"name", "NAME"}, {"type", 0}, {"len", 100}},
                      QJsonObject{{"name", "PRICE"}, {"type", 3}, {"len", 18}, {"scale", 2}}};
    // The header value contains ";", which must survive the header encoding, and both deleted keys
    // carry version 2.
    QJsonObject goods{{"fields", fields},
                      {"header", QJsonArray{QJsonObject{{"name", "TOTAL"}, {"type", 3}}}},
                      {"params", QJsonArray{QJsonObject{{"name", "ID"}, {"type", 2}}}},
                      {"rows", rows},
                      {"header_values", QJsonObject{{"TOTAL", "итого;1"}}},
                      {"deleted", QJsonArray{QJsonObject{{"key", "900"}, {"version", 2}},
                                             QJsonObject{{"key", "901"}, {"version", 2}}}}};
    // Providers are keyed by name; a fetch below reaches Goods as "goods" too.
    return QJsonObject{{"providers", QJsonObject{{"Goods", goods}}}};
}

} // namespace

class FetchTest : public EmulatorFixture {};

// The data version is a fixed-point value with four decimals: the largest one
// goes to the server and comes back unchanged.
TEST(FetchDataVersion, TravelsExactly)
{
    // The capture server keeps the request body, so the dataVersion the client wrote can be read
    // back.
    CaptureHttpServer http;
    THttpConnectionSettings settings;
    settings.URL = http.Url();
    TNServer server;
    server.Init(std::make_shared<TfxHTTPConnection>(settings));
    // This is the int64 maximum 9223372036854775807 written with four decimals.
    const QByteArray largest = "922337203685477.5807";
    http.QueueReplies({"<DATASETFETCH recordCount=\"0\" fieldCount=\"1\" rowCount=\"0\" headerCount=\"0\" "
                       "deletedCount=\"0\" dataVersion=\"" +
                       largest + "\" finished=\"1\"/>"});
    QStringList header, deleted;
    bool finished = false;
    // Units are the value times 10000, so the int64 maximum in units is the largest text above.
    TCurrency version = TCurrency::FromUnits(std::numeric_limits<int64_t>::max());
    int count = -1;
    server.Fetch(QStringLiteral("Goods"), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), 0, QVariant(),
                 header, finished, version, count, deleted);
    ASSERT_EQ(http.Requests().size(), 1);
    const TXmlNode task = ParseXMLRoot(QString::fromUtf8(http.Requests()[0].Body));
    // The attribute must be that exact text, with no digit lost on the way out.
    EXPECT_EQ(task.Attribute(QStringLiteral("dataVersion")).toString(), QString::fromLatin1(largest));
    // The reply's dataVersion overwrites version, and it must come back as the same maximum number
    // of units.
    EXPECT_EQ(version.Units(), std::numeric_limits<int64_t>::max());
    EXPECT_TRUE(finished);
    // Count starts at -1 so that the reply's recordCount of 0 is seen to be written.
    EXPECT_EQ(count, 0);
}

TEST_F(FetchTest, FewThousandRowsWithEscapes)
{
    StartServer({}, GoodsData(3000));
    FServer.OpenNoBody();
    QStringList header, deleted;
    bool finished = false;
    TCurrency version;
    int count = 0;
    const TNStringMatrix rows = FServer.Fetch(QStringLiteral("Goods"), QVariant(), QVariant(), QVariant(), QVariant(),
                                              QVariant(), 0, QVariant(), header, finished, version, count, deleted);
    EXPECT_EQ(count, 3000);
    EXPECT_TRUE(finished);
    // 20000 units is 2.0000, the _version of the newer half of the rows.
    EXPECT_EQ(version, TCurrency::FromUnits(20000));
    ASSERT_EQ(rows.FieldCount(), 3);
    ASSERT_EQ(rows.RowCount(), 3000);
    EXPECT_EQ(rows.At(0, 2999), "2999");
    // The escaped ";", backslash and line feed decode back to the original name text.
    EXPECT_EQ(rows.At(1, 1234), QStringLiteral("Товар;1234\\\nстрока"));
    EXPECT_EQ(rows.At(2, 7), "7.50");
    EXPECT_EQ(header, QStringList{QStringLiteral("итого;1")});
    // Fetching from the default version returns no deleted keys.
    EXPECT_TRUE(deleted.isEmpty());
}

TEST_F(FetchTest, PagesParametersAndVersions)
{
    StartServer({}, GoodsData(10));
    FServer.OpenNoBody();
    QStringList header, deleted;
    // Finished starts true so the check below shows it is overwritten.
    bool finished = true;
    TCurrency version;
    int count = 0;
    TNStringMatrix rows =
        FServer.Fetch(QStringLiteral("goods"), QVariant(), QVariant(), QVariantList{"NAME", "ID"}, QVariantList{"ID"},
                      QVariantList{"3"}, 2, QVariantList{"TOTAL"}, header, finished, version, count, deleted);
    // Two columns in the requested order NAME, ID, two rows starting at ID 4, one past the 3
    // passed in, and finished false because rows remain.
    EXPECT_FALSE(finished);
    ASSERT_EQ(rows.FieldCount(), 2);
    ASSERT_EQ(rows.RowCount(), 2);
    EXPECT_EQ(rows.At(1, 0), "4");
    EXPECT_EQ(rows.At(0, 1), QStringLiteral("Товар;5\\\nстрока"));

    // 10000 units is version 1.0000; from there the two deleted keys of version 2 come back, and
    // the ID 7 pair selects a single row.
    version = TCurrency::FromUnits(10000);
    rows = FServer.Fetch(QStringLiteral("Goods"), QVariantList{"ID"}, QVariantList{"7"}, QVariant(), QVariant(),
                         QVariant(), 0, QVariant(), header, finished, version, count, deleted);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(rows.At(0, 0), "7");
    EXPECT_EQ(deleted, (QStringList{"900", "901"}));
}

TEST_F(FetchTest, UnknownProviderRaisesServerError)
{
    StartServer({}, GoodsData(1));
    FServer.OpenNoBody();
    QStringList header, deleted;
    bool finished;
    TCurrency version;
    int count;
    try {
        FServer.Fetch(QStringLiteral("Nope"), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), 0, QVariant(),
                      header, finished, version, count, deleted);
        FAIL();
    } catch (const ENError& e) {
        // The error carries the server's own code for the unknown provider.
        EXPECT_EQ(e.Code(), 10);
    }
}

TEST_F(FetchTest, MetadataXmlForm)
{
    StartServer({}, GoodsData(1));
    FServer.OpenNoBody();
    TNServerMetadata m;
    FServer.GetMetadata(QStringLiteral("Goods"), m);
    ASSERT_EQ(m.Fields.size(), 3);
    EXPECT_EQ(m.Fields[2].Name, "PRICE");
    // PRICE's declared type comes back as dtCurrency, with its scale of 2.
    EXPECT_EQ(m.Fields[2].DataType, dtCurrency);
    EXPECT_EQ(m.Fields[2].Scale, 2);
    ASSERT_EQ(m.Header.size(), 1);
    ASSERT_EQ(m.Params.size(), 1);
    // An unknown provider raises here too, with the same metadata object reused.
    EXPECT_THROW(FServer.GetMetadata(QStringLiteral("Nope"), m), Exception);
}
