/*
 * Tests three groups of XML helpers. The element helpers around LoadXMLElement match names
 * exactly. The node helpers built on ParseXMLRoot look up children and attributes regardless of
 * case. The text helpers scan raw strings for values and CDATA without building a document. Both
 * parsers refuse anything but a single root element and wrap the same reason in their own message
 * prefix, and LoadXMLElement with false returns a null node instead of throwing. RaisedMessage
 * turns an Exception into its message so each test can compare error text.
 */
#include "platform/Exceptions.h"
#include "common/XmlElement.h"
#include "common/XmlNodes.h"
#include "common/XmlText.h"

#include "common/tests/QtPrinters.h"

#include <gtest/gtest.h>

namespace {
// Gives the Exception's message, or "<no exception>" when f returns normally; other exception
// types propagate.
QString RaisedMessage(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Exception& e) {
        return e.Message();
    }
    return QStringLiteral("<no exception>");
}
} // namespace

TEST(XmlElementFamily, NamesAreExactAndSiblingsShareTheName)
{
    TXmlNode root = LoadXMLElement("<r><MESSAGE/><A i=\"1\"/><B/><A i=\"2\"/></r>");
    EXPECT_TRUE(FindChildElement(root, "message").IsNull());
    EXPECT_FALSE(FindChildElement(root, "MESSAGE").IsNull());
    TXmlNode a1 = FindChildElement(root, "A");
    // B is skipped: NextSiblingElement moves to the next element with the same name.
    TXmlNode a2 = NextSiblingElement(a1);
    EXPECT_EQ(a2.Attribute("i").toString(), "2");
    EXPECT_TRUE(NextSiblingElement(a2).IsNull());
    // FirstChildElement takes the first element whatever its name.
    EXPECT_EQ(FirstChildElement(root).NodeName(), "MESSAGE");
    // A null node gives a null result rather than an exception.
    EXPECT_TRUE(FindChildElement(TXmlNode(), "A").IsNull());
}

TEST(XmlElementFamily, CDataTexts)
{
    TXmlNode root = LoadXMLElement("<r><X>x<![CDATA[a]]>y<![CDATA[b]]></X><d><PARAMS><![CDATA[deep]]></PARAMS></d>"
                                   "<PARAMS><![CDATA[second]]></PARAMS></r>");
    // Only the CDATA sections are joined; the plain text "x" and "y" is dropped.
    EXPECT_EQ(GetCDataText(FindChildElement(root, "X")), "ab");
    // The search covers descendants, and the PARAMS nested in d comes first in document order; an
    // absent tag gives an empty string.
    EXPECT_EQ(GetTagCDataText(root, "PARAMS"), "deep");
    EXPECT_EQ(GetTagCDataText(root, "NONE"), "");
}

TEST(XmlElementFamily, LoadErrors)
{
    EXPECT_TRUE(RaisedMessage([] { LoadXMLElement("<a><b></a>"); }).startsWith("Error loading XML:\r\n"));
    EXPECT_TRUE(RaisedMessage([] { LoadXMLElement(""); }).startsWith("Error loading XML"));
    // With false, malformed text gives a null node instead of an exception.
    EXPECT_TRUE(LoadXMLElement("not xml", false).IsNull());
    // The root element keeps its document alive after the text is gone.
    TXmlNode root;
    {
        QString text = "<r><c>v</c></r>";
        // The text goes out of scope here, yet the root stays usable afterwards.
        root = LoadXMLElement(text);
    }
    EXPECT_EQ(FindChildElement(root, "c").Text(), "v");
}

// One document: characters or a second element outside the root make the text
// malformed, as a DOM has it; white space, comments and instructions do not.
TEST(XmlBothFamilies, NothingButTheRootOutsideIt)
{
    struct Case {
        QString Text;
        QString Reason; // the parser's reason
    };
    // Offsets count characters into the text: the second root in "<a/><b/>" begins at 4, and the
    // late declaration begins at 14, after the comment and "<a/>".
    const Case cases[] = {
        {"TAV-1234 Документ <b>15</b> не проведён", "Text outside the root element (offset 0)"},
        {"<a/><b/>", "More than one root element (offset 4)"},
        {"<a/>\r\n x", "Text outside the root element (offset 4)"},
        {"<a/><![CDATA[x]]>", "Text outside the root element (offset 4)"},
        {"<!-- c --><a/><?xml version=\"1.0\"?>", "XML declaration not at the start (offset 14)"},
        {"<a>1</a><a>2</a>", "More than one root element (offset 8)"},
    };
    for (const Case& c : cases) {
        // The same reason comes back under the prefix of each parser.
        EXPECT_EQ(RaisedMessage([&] { ParseXMLRoot(c.Text); }), "XML parse error: " + c.Reason) << c.Text.toStdString();
        EXPECT_EQ(RaisedMessage([&] { LoadXMLElement(c.Text); }), "Error loading XML:\r\n" + c.Reason)
            << c.Text.toStdString();
        EXPECT_TRUE(LoadXMLElement(c.Text, false).IsNull()) << c.Text.toStdString();
    }
    // A BOM, declaration, comments, processing instructions and white space around the root are
    // accepted, and Xml() gives only the root.
    const QString fine = "\xEF\xBB\xBF<?xml version=\"1.0\"?>\r\n<!-- c --><?pi x?>\n<R>t</R>\n<!-- d -->\n";
    EXPECT_EQ(ParseXMLRoot(fine).Xml(), "<R>t</R>");
    EXPECT_EQ(LoadXMLElement(fine).Xml(), "<R>t</R>");
}

TEST(XmlNodeFamily, CaseInsensitiveChildrenAndAttributes)
{
    TXmlNode root = ParseXMLRoot("<?xml version=\"1.0\"?><!-- c --><R a=\"1\" e=\"\"><MESSAGE>t</MESSAGE><Empty/>"
                                 "<Mixed>a<b/></Mixed></R>");
    TXmlNode child;
    // The lookup ignores case, but the returned node keeps its own spelling.
    EXPECT_TRUE(FindChildNode(root, "message", child));
    EXPECT_EQ(GetChildNode(root, "MESSAGE").NodeName(), "MESSAGE");
    EXPECT_EQ(RaisedMessage([&] { GetChildNode(root, "nope"); }),
              "XML format error: child node with name \"nope\" not found");

    QVariant v;
    QString s;
    EXPECT_TRUE(TryGetAttr(root, "a", v));
    EXPECT_FALSE(TryGetAttr(root, "zz", v));
    // A failed TryGetAttr leaves v null.
    EXPECT_TRUE(v.isNull());
    EXPECT_TRUE(TryGetAttrStr(root, "e", s));
    // An empty attribute counts for TryGetAttrStr but not for TryGetAttrText.
    EXPECT_FALSE(TryGetAttrText(root, "e", s));
    EXPECT_EQ(RaisedMessage([&] { GetAttr(root, "zz", v); }), "XMLPr: XML node \"R\" has no attribute \"zz\"");
    // The attribute is absent, so v gets the default 7.
    GetAttrDef(root, "zz", 7, v);
    EXPECT_EQ(v.toInt(), 7);

    EXPECT_TRUE(TryGetChildValue(root, "message", v));
    EXPECT_EQ(v.toString(), "t");
    // An empty element gives true with a null value, an absent one gives false, and mixed content
    // raises an error.
    EXPECT_TRUE(TryGetChildValue(root, "empty", v));
    EXPECT_TRUE(v.isNull());
    EXPECT_FALSE(TryGetChildValue(root, "absent", v));
    EXPECT_EQ(RaisedMessage([&] { TryGetChildValue(root, "mixed", v); }),
              "Element \"Mixed\" does not contain a single text node");
    EXPECT_TRUE(TryGetChildText(root, "MESSAGE", s));
    EXPECT_EQ(s, "t");
}

TEST(XmlNodeFamily, TextViewCopiesOnlyTextSpreadOverNodes)
{
    struct TCase {
        QByteArray Xml;
        QByteArray Text;
        bool Spread;
    };
    // Spread marks text that is not a single child node: CDATA split with text, text nested in G,
    // or no child at all.
    for (const TCase& c : {TCase{"<F>QUJD</F>", "QUJD", false}, TCase{"<F><![CDATA[QUJD]]></F>", "QUJD", false},
                           TCase{"<F><![CDATA[QU]]>JD</F>", "QUJD", true}, TCase{"<F><G>QU</G>JD</F>", "QUJD", true},
                           TCase{"<F/>", "", true}}) {
        // The bytes are moved into the parser and then overwritten with 'x', so a view into the
        // caller's buffer would show the overwrite.
        QByteArray spread, bytes = c.Xml;
        // The document keeps the bytes it parsed in place; the caller's are gone.
        const TXmlNode file = TXmlNode::ParseUtf8(std::move(bytes)).DocumentElement();
        bytes = QByteArray(c.Xml.size(), 'x');
        // For single-node text, TextView points into the document; otherwise it assembles the text
        // in spread and views that.
        const QByteArrayView text = file.TextView(spread);
        EXPECT_EQ(text, c.Text) << c.Xml.constData();
        EXPECT_EQ(text, file.TextUtf8()) << c.Xml.constData();
        // One node: a view of the document itself.
        EXPECT_EQ(text.constData() == file.Raw().first_child().value(), !c.Spread) << c.Xml.constData();
    }
}

TEST(XmlNodeFamily, RootErrors)
{
    const QString onlyDecl = "<?xml version=\"1.0\"?><!-- nothing here -->";
    EXPECT_EQ(RaisedMessage([&] { ParseXMLRoot(onlyDecl); }),
              "XML format error: root not found!\r\r" + onlyDecl.left(100));
    EXPECT_NE(RaisedMessage([] { ParseXMLRoot("<a><b></a>"); }), "<no exception>");
    TXmlNode root = NewXMLRoot("task");
    // A new document holds only the declaration and an empty root.
    EXPECT_EQ(root.OwnerDocument().Xml(), "<?xml version=\"1.0\"?><task/>");
}

TEST(XmlNodeFamily, SetAndGetChildCData)
{
    TXmlNode root = ParseXMLRoot("<r><one><![CDATA[old]]></one><txt>t</txt><two>a<![CDATA[b]]></two><none/></r>");
    TXmlNode oneSection = GetChildNode(root, "one").FirstChild();
    // The name matches regardless of case, and an existing lone CDATA section is reused with the
    // new data and returned.
    TXmlNode set = SetChildCData(root, "ONE", "new");
    EXPECT_EQ(set, oneSection); // same section object, new data
    EXPECT_EQ(GetChildNode(root, "one").Xml(), "<one><![CDATA[new]]></one>");

    SetChildCData(root, "txt", "c");
    // Plain text is kept and a CDATA section is appended after it; mixed content is replaced by
    // one section; an absent child is created and the number written as text.
    EXPECT_EQ(GetChildNode(root, "txt").Xml(), "<txt>t<![CDATA[c]]></txt>");
    SetChildCData(root, "two", "only");
    EXPECT_EQ(GetChildNode(root, "two").Xml(), "<two><![CDATA[only]]></two>");
    SetChildCData(root, "added", 12);
    EXPECT_EQ(GetChildNode(root, "added").Xml(), "<added><![CDATA[12]]></added>");

    QVariant v;
    // A missing child gives null, and an empty child gives a non-null empty string.
    GetChildCData(root, "missing", v);
    EXPECT_TRUE(v.isNull());
    GetChildCData(root, "none", v);
    EXPECT_FALSE(v.isNull());
    EXPECT_EQ(v.toString(), "");
    GetChildCData(root, "TXT", v);
    // For txt only the CDATA "c" is read, not the plain text "t".
    EXPECT_EQ(v.toString(), "c");
}

TEST(XmlNodeFamily, ChildElementEnumeration)
{
    TXmlNode root = ParseXMLRoot("<r>text<A/><!-- c --><B/></r>");
    QStringList names;
    // Only elements are enumerated; text and comments are skipped.
    for (const TXmlNode& child : ChildElements(root))
        names << child.NodeName();
    EXPECT_EQ(names, (QStringList{"A", "B"}));

    TXMLChildNodeEnumeration en = ChildElements(root);
    TXMLChildNodeEnumerator e = en.GetEnumerator();
    EXPECT_TRUE(e.MoveNext());
    EXPECT_EQ(e.Current().NodeName(), "A");
    EXPECT_TRUE(e.MoveNext());
    EXPECT_FALSE(e.MoveNext());
    // Past the end, MoveNext keeps returning false and Current is null.
    EXPECT_FALSE(e.MoveNext());
    EXPECT_TRUE(e.Current().IsNull());
    int count = 0;
    // Enumerating a null node yields nothing.
    for (const TXmlNode& child : ChildElements(TXmlNode())) {
        (void)child;
        ++count;
    }
    EXPECT_EQ(count, 0);
}

TEST(XmlTextFamily, ExtractValues)
{
    const QString text = "<job job_id=\"42\" bad=\"x\"/>";
    EXPECT_EQ(ExtractIntVal(text, "job_id=\"", "\""), 42);
    // A missing start marker raises a format error; a non-numeric value raises EConvertError.
    EXPECT_EQ(RaisedMessage([&] { ExtractIntVal(text, "other=\"", "\""); }), "XMLPr.ExtractVal:\rXML format error!");
    EXPECT_THROW(ExtractIntVal(text, "bad=\"", "\""), EConvertError);
    QString v = "stale";
    // Without the end marker the result is false and the output is cleared.
    EXPECT_FALSE(ExtractBetween(text, "job_id=\"", "#", v));
    EXPECT_EQ(v, "");
}

TEST(XmlTextFamily, ExtractTagCData)
{
    QString v;
    // CDATA content stays raw while text between sections is decoded, and all pieces are joined in
    // order.
    EXPECT_TRUE(ExtractTagCData("<X><RESULT><![CDATA[a&b]]>&amp;x<![CDATA[c]]></RESULT>", "RESULT", v));
    EXPECT_EQ(v, "a&b&xc");
    // Numeric references above the BMP decode to a surrogate pair; "&#1055;" inside CDATA stays
    // literal.
    EXPECT_TRUE(ExtractTagCData("<RESULT><![CDATA[&#1055;]]>&#1055;&lt;&gt;&quot;&#128512;</RESULT>", "RESULT", v));
    EXPECT_EQ(v, QString("&#1055;П<>\"") + QString::fromUcs4(U"\U0001F600", 1));
    // Text without CDATA, or a tag carrying attributes, gives false.
    EXPECT_FALSE(ExtractTagCData("<RESULT>plain</RESULT>", "RESULT", v));
    EXPECT_FALSE(ExtractTagCData("<RESULT a=\"1\"><![CDATA[x]]></RESULT>", "RESULT", v));

    struct Bad {
        QString text;
        const char* message;
    };
    // Structural faults give "Invalid XML format"; an unknown entity, or a reference that runs to
    // a later ";", gives the HTML character error instead.
    const Bad bad[] = {
        {"<RESULT><![CDATA[a]]><B/></RESULT>", "Invalid XML format"},
        {"<RESULT><![CDATA[a]]>x &amp y;</RESULT>", nullptr},           // a reference runs to the next ";"
        {"<RESULT><![CDATA[a]]>x &amp</RESULT>", "Invalid XML format"}, // '&' without ';'
        {"<RESULT><![CDATA[unterminated", "Invalid XML format"},
        {"<RESULT><![CDATA[a]]>&nbsp;</RESULT>", nullptr},
        {"<RESULT><![CDATA[a]]>", "Invalid XML format"}, // no closing tag
    };
    for (const auto& b : bad) {
        const QString m = RaisedMessage([&] { ExtractTagCData(b.text, "RESULT", v); });
        if (b.message)
            EXPECT_EQ(m, b.message) << b.text.toStdString();
        else
            EXPECT_TRUE(m.startsWith("Invalid HTML encoded character (")) << m.toStdString();
    }
}

TEST(XmlTextFamily, ReadXMLTextStopsAtTheNextTag)
{
    const QString text = "ab&lt;<![CDATA[<c>]]>d<e/>";
    qsizetype pos = 0;
    QString value = "x";
    // Text is appended to the existing value, entities are decoded, CDATA is copied verbatim, and
    // pos stops at the next tag.
    ReadXMLText(text, pos, value);
    EXPECT_EQ(value, "xab<<c>d");
    EXPECT_EQ(text.mid(pos), "<e/>");
}

TEST(XmlTextFamily, DecodeLineBreaks)
{
    // Only "&#13;" and "&#10;" with their semicolons are decoded; with false the CR is dropped.
    // Other references and unterminated ones stay as they are.
    EXPECT_EQ(DecodeLineBreaks("a&#13;&#10;b", true), "a\r\nb");
    EXPECT_EQ(DecodeLineBreaks("a&#13;&#10;b", false), "a\nb");
    EXPECT_EQ(DecodeLineBreaks("a&#9;b&#10", true), "a&#9;b&#10");
    EXPECT_EQ(DecodeLineBreaks("&#1&amp;&#10;&#10", false), "&#1&amp;\n&#10");
    EXPECT_EQ(DecodeLineBreaks("", true), "");
}
