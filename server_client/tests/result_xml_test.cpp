// Result documents with warnings and hints.

#include "common/ScriptedUserInterface.h"
#include "server_client/Metadata.h"
#include "server_client/ResultXml.h"
#include "server_client/TextConvert.h"

#include "server_client/tests/support/QtTestApp.h"

#include <gtest/gtest.h>

class ResultXmlTest : public ::testing::Test {
protected:
    // Each test gets a fresh scripted interface installed before it runs and removed after, so
    // dialogs raised by the parser are recorded in FUI for the test to read back through Shown()
    // and do not reach later tests.
    void SetUp() override { SetUserInterface(FUI); }
    void TearDown() override { SetUserInterface(nullptr); }
    std::shared_ptr<ScriptedUserInterface> FUI = std::make_shared<ScriptedUserInterface>();
};

TEST_F(ResultXmlTest, NoWarningsNoDialog)
{
    // A document without warnings or hints comes back unchanged, with attributes and the
    // empty-element form kept, and a null QString gives an empty string; neither call records a
    // dialog.
    EXPECT_EQ(PrepareResultXML(QStringLiteral("<R a=\"1\"><X/></R>")), "<R a=\"1\"><X/></R>");
    EXPECT_EQ(PrepareResultXML(QString()), "");
    EXPECT_TRUE(FUI->Shown().empty());
}

TEST_F(ResultXmlTest, WarningsNumberedHintsOnceAndRemoved)
{
    const QString text = QStringLiteral(
        "<R><WARNINGS><W>first</W><W>second</W><W>first</W></WARNINGS><data/><hints><H>only</H></hints></R>");
    // The WARNINGS and hints elements are cut out of the result. The duplicate "first" is listed
    // once, the survivors are numbered from 1, and every line ends with \r\n.
    EXPECT_EQ(PrepareResultXML(text), "<R><data/></R>");
    const auto shown = FUI->Shown();
    // Warnings and hints come as two separate dialogs: first a warning with only an OK button,
    // then an information dialog.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].Type, int(TMsgDlgType::mtWarning));
    EXPECT_EQ(shown[0].Text, QStringLiteral("1. first\r\n2. second\r\n"));
    EXPECT_EQ(shown[0].Buttons, unsigned(mbOK));
    EXPECT_EQ(shown[1].Type, int(TMsgDlgType::mtInformation));
    EXPECT_EQ(shown[1].Text, QStringLiteral("only\r\n"));
}

// A user interface that takes the warnings and hints as data.
class DataTakingUserInterface : public ScriptedUserInterface {
public:
    // This override records both lists instead of showing anything, which is why Shown() stays
    // empty in the test below.
    void ServerMessages(const QStringList& AWarnings, const QStringList& AHints) override
    {
        Taken.append({AWarnings, AHints});
    }
    // One pair per ServerMessages call, with the warnings first and the hints second.
    QList<QPair<QStringList, QStringList>> Taken;
};

TEST(ResultXmlNotifier, WarningsAndHintsReachTheUserInterfaceAsData)
{
    auto ui = std::make_shared<DataTakingUserInterface>();
    SetUserInterface(ui);
    // Warnings from subtasks A and B merge into one list, with B's repeated "a" dropped. Removing
    // their only children leaves <A/> and <B/>. The second document has neither warnings nor hints
    // and adds no entry.
    EXPECT_EQ(PrepareResultXML(QStringLiteral("<task><A><WARNINGS><W>a</W><W>b</W></WARNINGS></A>"
                                              "<B><hints><H>h</H></hints><WARNINGS><W>a</W></WARNINGS></B></task>")),
              "<task><A/><B/></task>");
    EXPECT_EQ(PrepareResultXML(QStringLiteral("<R/>")), "<R/>");
    // The global interface is reset before the assertions, so a failing ASSERT that returns early
    // cannot leave this object installed for later tests.
    SetUserInterface(nullptr);
    // One call per result with warnings or hints; the parser opens nothing itself.
    ASSERT_EQ(ui->Taken.size(), 1);
    EXPECT_EQ(ui->Taken[0].first, (QStringList{"a", "b"}));
    EXPECT_EQ(ui->Taken[0].second, QStringList{"h"});
    EXPECT_TRUE(ui->Shown().empty());
}

TEST_F(ResultXmlTest, BatchScansEverySubtask)
{
    const QString text = QStringLiteral(
        "<task><A><WARNINGS><W>a</W></WARNINGS></A><B><WARNINGS><W>b</W></WARNINGS><WARNINGS><W>a</W></WARNINGS></B>"
        "</task>");
    // Of two WARNINGS in one element only the last found is removed.
    EXPECT_EQ(PrepareResultXML(text), "<task><A/><B><WARNINGS><W>b</W></WARNINGS></B></task>");
    // The WARNINGS element left in B was still read: the dialog lists "a" from A, then "b", and
    // the second "a" is not repeated.
    ASSERT_EQ(FUI->Shown().size(), 1u);
    EXPECT_EQ(FUI->Shown()[0].Text, QStringLiteral("1. a\r\n2. b\r\n"));
}

TEST_F(ResultXmlTest, NotXmlRaises)
{
    try {
        // Plain text raises an Exception whose message starts with "Error loading XML", and no
        // dialog is recorded.
        LoadResultXML(QStringLiteral("job failed"));
        FAIL();
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().startsWith("Error loading XML")) << e.Message().toStdString();
    }
    EXPECT_TRUE(FUI->Shown().empty());
}

// From bytes the reply reads as it does through a QString, bad sequences and
// a byte order mark included, and nobody is notified.
TEST_F(ResultXmlTest, BytesReadAsText)
{
    // The cases are a well-formed reply with warnings and hints, one with a leading byte order
    // mark, bad sequences inside an attribute, an unclosed element with and without a bad leading
    // byte, and plain text.
    const QByteArray cases[] = {
        "<R><WARNINGS><W>a</W></WARNINGS><X n=\"\xD1\x8F\"/><HINTS><H>h</H></HINTS></R>",
        "\xEF\xBB\xBF<R a=\"1\"/>",
        "<R a=\"\xFF\xD1\"/>",
        "<R><X></R>",
        "\xFF<R><X></R>",
        "job failed",
    };
    for (const QByteArray& bytes : cases) {
        QString fromText, fromBytes;
        try {
            // The reference result decodes with fromUtf8 first. An exception becomes part of the
            // compared string, so the cases that raise must raise with the same message from both
            // paths.
            fromText = LoadResultXML(QString::fromUtf8(bytes)).DocumentElement().Xml();
        } catch (const Exception& e) {
            fromText = QStringLiteral("raised: ") + e.Message();
        }
        // The dialog count is taken before ReadResultXML so that the check after it shows the byte
        // path adds none.
        const size_t shown = FUI->Shown().size();
        try {
            const TServerReply reply = ReadResultXML(bytes);
            fromBytes = reply.Root.Xml();
            if (bytes.startsWith("<R><WARNINGS>")) {
                // The byte path returns warnings and hints in the reply itself. This works with
                // the uppercase HINTS spelling too, while the earlier test used lowercase hints.
                EXPECT_EQ(reply.Warnings, QStringList{"a"});
                EXPECT_EQ(reply.Hints, QStringList{"h"});
            }
        } catch (const Exception& e) {
            fromBytes = QStringLiteral("raised: ") + e.Message();
        }
        EXPECT_EQ(fromBytes, fromText) << bytes.toStdString();
        EXPECT_EQ(FUI->Shown().size(), shown);
    }
    // An empty byte array yields a reply with a null Root rather than raising, unlike the "job
    // failed" text above.
    EXPECT_FALSE(ReadResultXML(QByteArray()).Root);
}

TEST(Metadata, XmlForm)
{
    TNServerMetadata m;
    // The uppercase PARAMS element is accepted, while the missing-element error in the next test
    // names "params". Type 3 is read as dtCurrency and 1 as dtDateTime. An empty header gives an
    // empty Header.
    m.LoadFromXML(QStringLiteral("<M><fields><f type=\"2\" name=\"ID\" len=\"4\" scale=\"0\"/>"
                                 "<f type=\"3\" name=\"SUM\" len=\"18\" scale=\"2\"/></fields><header/>"
                                 "<PARAMS><p type=\"1\" name=\"D\" len=\"8\" scale=\"0\"/></PARAMS></M>"));
    ASSERT_EQ(m.Fields.size(), 2);
    EXPECT_EQ(m.Fields[1].Name, "SUM");
    EXPECT_EQ(m.Fields[1].DataType, dtCurrency);
    EXPECT_EQ(m.Fields[1].Length, 18);
    EXPECT_EQ(m.Fields[1].Scale, 2);
    EXPECT_TRUE(m.Header.isEmpty());
    ASSERT_EQ(m.Params.size(), 1);
    EXPECT_EQ(m.Params[0].DataType, dtDateTime);
}

TEST(Metadata, XmlErrors)
{
    TNServerMetadata m;
    try {
        m.LoadFromXML(QStringLiteral("<M><fields/><header/></M>"));
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "XML format error: child node with name \"params\" not found");
    }
    // An f entry without a type attribute fails the variant conversion and raises
    // EVariantTypeCastError.
    EXPECT_THROW(m.LoadFromXML(QStringLiteral("<M><fields><f name=\"x\"/></fields><header/><params/></M>")),
                 EVariantTypeCastError);
}

TEST(Metadata, ArrayForm)
{
    // Each section is four parallel arrays: types, names, lengths and scales, one column per
    // field. Here type 2 becomes dtLong.
    const QVariantList fields{QVariantList{2, 0}, QVariantList{"ID", "NAME"}, QVariantList{4, 100}, QVariantList{0, 0}};
    const QVariantList none{QVariantList{}, QVariantList{}, QVariantList{}, QVariantList{}};
    TNServerMetadata m;
    m.LoadFromVariant(QVariantList{fields, none, none});
    ASSERT_EQ(m.Fields.size(), 2);
    EXPECT_EQ(m.Fields[1].Name, "NAME");
    EXPECT_EQ(m.Fields[1].Length, 100);
    EXPECT_EQ(m.Fields[0].DataType, dtLong);
    EXPECT_TRUE(m.Params.isEmpty());
    // A list with only the fields section, instead of the three sections fields, header and
    // params, raises EVariantBoundsError.
    EXPECT_THROW(m.LoadFromVariant(QVariantList{fields}), EVariantBoundsError);
}
