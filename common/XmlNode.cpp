/*
 * Implements TXmlNode, which pairs a pugixml node with a shared pointer to its document so any
 * node handed out keeps the whole tree alive. ParseUtf8 is the one parsing path: it stores the
 * source bytes with the document, parses them in place as a fragment, then checks the top level
 * itself so TXmlParseResult reports what a stricter DOM would refuse. Navigation and editing wrap
 * pugixml results back into TXmlNode with the same document, and text travels as UTF-8, converted
 * to QString at the edges.
 */
#include "common/XmlNode.h"

namespace {
// Declarations, comments and instructions stay as nodes so TopLevelFault, NodeType and NodeName
// can see them.
constexpr unsigned kParseOptions =
    pugi::parse_default | pugi::parse_declaration | pugi::parse_comments | pugi::parse_pi;

// Gathers pugixml's serialised output into one byte array.
struct ByteWriter : pugi::xml_writer {
    QByteArray bytes;
    void write(const void* data, size_t size) override
    {
        bytes.append(static_cast<const char*>(data), qsizetype(size));
    }
};
} // namespace

QString FromUtf8(const char* text)
{
    return QString::fromUtf8(text);
}

// A null node drops its document so IsNull holds and a miss does not keep the tree alive.
TXmlNode::TXmlNode(std::shared_ptr<pugi::xml_document> doc, pugi::xml_node node) : FDoc(std::move(doc)), FNode(node)
{
    if (!FNode)
        FDoc.reset();
}

TXmlNode TXmlNode::NewDocument()
{
    auto doc = std::make_shared<pugi::xml_document>();
    return TXmlNode(doc, *doc);
}

TXmlNode TXmlNode::Parse(const QString& text, TXmlParseResult* result)
{
    // Converts to UTF-8 once and moves that buffer in, so the document holds the only copy.
    return ParseUtf8(text.toUtf8(), result);
}

namespace {
QString ReasonAt(const QString& description, ptrdiff_t offset)
{
    return description + QStringLiteral(" (offset %1)").arg(qint64(offset));
}

// The offset of a node's first character: pugixml gives that of its name or value.
ptrdiff_t NodeStart(pugi::xml_node node)
{
    const ptrdiff_t offset = node.offset_debug();
    switch (node.type()) {
    case pugi::node_element:
        return offset - 1; // "<"
    case pugi::node_declaration:
    case pugi::node_pi:
        return offset - 2; // "<?"
    case pugi::node_cdata:
        return offset - 9; // "<![CDATA["
    default:
        return offset;
    }
}

// What a DOM refuses at the top level that pugixml lets through: characters,
// a second element, a declaration after anything else. Empty when none.
QString TopLevelFault(const pugi::xml_document& doc)
{
    // Whether an element has been seen, so a second one is reported.
    bool root = false;
    for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling()) {
        switch (n.type()) {
        case pugi::node_pcdata:
        case pugi::node_cdata:
            return ReasonAt(QStringLiteral("Text outside the root element"), NodeStart(n));
        case pugi::node_element:
            if (root)
                return ReasonAt(QStringLiteral("More than one root element"), NodeStart(n));
            root = true;
            break;
        case pugi::node_declaration:
            // A declaration is allowed only as the very first node.
            if (n != doc.first_child())
                return ReasonAt(QStringLiteral("XML declaration not at the start"), NodeStart(n));
            break;
        default:
            break;
        }
    }
    return QString();
}
} // namespace

namespace {
// A document with the bytes it was parsed from (in place).
struct TParsedText {
    // text is declared before doc, so the document is destroyed before the buffer it parsed in
    // place.
    QByteArray text;
    pugi::xml_document doc;
};
} // namespace

TXmlNode TXmlNode::ParseUtf8(QByteArray text, TXmlParseResult* result)
{
    auto parsed = std::make_shared<TParsedText>();
    parsed->text = std::move(text);
    // Aliasing constructor: the pointer addresses the document but shares ownership of the whole
    // TParsedText, keeping the bytes alive as long as any node.
    const std::shared_ptr<pugi::xml_document> doc(parsed, &parsed->doc);
    // As a fragment, so that what lies outside the root stays in the tree to
    // be checked. data() copies the bytes only when they are shared. The
    // terminating zero goes in too: the parser takes the buffer's last
    // character for its own end mark, as with the copy it would make itself.
    // (An empty array's zero is not writable.)
    constexpr unsigned options = kParseOptions | pugi::parse_fragment;
    const qsizetype size = parsed->text.size();
    const auto r = size == 0
                       ? doc->load_buffer("", 0, options, pugi::encoding_utf8)
                       : doc->load_buffer_inplace(parsed->text.data(), size_t(size) + 1, options, pugi::encoding_utf8);
    TXmlParseResult outcome;
    // A fragment parse accepts text without any element, so the root is checked separately.
    outcome.HasRoot = bool(doc->document_element());
    if (!r) {
        outcome.WellFormed = false;
        outcome.Reason = ReasonAt(QString::fromUtf8(r.description()), r.offset);
    } else if (!outcome.HasRoot) {
        // The offset given is the text's length, 0 for an empty text.
        outcome.Reason = ReasonAt(QStringLiteral("No document element found"), size);
    } else {
        // Parsed and rooted: well-formed only when the top-level check finds nothing.
        outcome.Reason = TopLevelFault(*doc);
        outcome.WellFormed = outcome.Reason.isEmpty();
    }
    if (result)
        *result = outcome;
    // The document node is returned after a failure too; callers learn from result what it holds.
    return TXmlNode(doc, *doc);
}

TXmlNode TXmlNode::OwnerDocument() const
{
    return IsNull() ? TXmlNode() : TXmlNode(FDoc, *FDoc);
}

TXmlNode TXmlNode::DocumentElement() const
{
    return IsNull() ? TXmlNode() : TXmlNode(FDoc, FDoc->document_element());
}

int TXmlNode::NodeType() const
{
    // A declaration reports as a processing instruction; any kind without a case, such as a
    // doctype, gives ntNone.
    switch (FNode.type()) {
    case pugi::node_element:
        return ntElement;
    case pugi::node_pcdata:
        return ntText;
    case pugi::node_cdata:
        return ntCData;
    case pugi::node_comment:
        return ntComment;
    case pugi::node_pi:
    case pugi::node_declaration:
        return ntProcessingInstr;
    case pugi::node_document:
        return ntDocument;
    default:
        return ntNone;
    }
}

QString TXmlNode::NodeName() const
{
    switch (FNode.type()) {
    case pugi::node_element:
    case pugi::node_pi:
    case pugi::node_declaration:
        return FromUtf8(FNode.name());
    case pugi::node_pcdata:
        return QStringLiteral("#text");
    case pugi::node_cdata:
        return QStringLiteral("#cdata-section");
    case pugi::node_comment:
        return QStringLiteral("#comment");
    case pugi::node_document:
        return QStringLiteral("#document");
    default:
        return QString();
    }
}

// Only text, CDATA and comment nodes give a value; every other kind, elements included, gives a
// Null variant.
QVariant TXmlNode::NodeValue() const
{
    switch (FNode.type()) {
    case pugi::node_pcdata:
    case pugi::node_cdata:
    case pugi::node_comment:
        return FromUtf8(FNode.value());
    default:
        return QVariant();
    }
}

void TXmlNode::SetNodeValue(const QString& value)
{
    FNode.set_value(value.toUtf8().constData());
}

QString TXmlNode::Text() const
{
    if (FNode.type() == pugi::node_pcdata || FNode.type() == pugi::node_cdata)
        return FromUtf8(FNode.value());
    // Other nodes gather the UTF-8 of all text and CDATA below them and convert once.
    return QString::fromUtf8(TextUtf8());
}

QByteArray TXmlNode::TextUtf8() const
{
    if (FNode.type() == pugi::node_pcdata || FNode.type() == pugi::node_cdata)
        return QByteArray(FNode.value());
    // traverse visits every descendant in document order, but not the node itself.
    struct Collector : pugi::xml_tree_walker {
        QByteArray all;
        bool for_each(pugi::xml_node& n) override
        {
            if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata)
                all += n.value();
            return true;
        }
    } collector;
    // traverse is not const in pugixml, hence the copy of the handle.
    pugi::xml_node node = FNode;
    node.traverse(collector);
    return collector.all;
}

QByteArrayView TXmlNode::TextView(QByteArray& spread) const
{
    // The node itself, or an element's only child, when that is text.
    pugi::xml_node text = FNode;
    // first_child equals last_child for one child and also for none; with none, the empty handle
    // is no text kind and falls through to TextUtf8.
    if (text.type() == pugi::node_element && text.first_child() == text.last_child())
        text = text.first_child();
    if (text.type() == pugi::node_pcdata || text.type() == pugi::node_cdata)
        return QByteArrayView(text.value());
    // Several text pieces are joined into spread, which the returned view then refers to.
    spread = TextUtf8();
    return spread;
}

TXmlNode TXmlNode::ParentNode() const
{
    return IsNull() ? TXmlNode() : TXmlNode(FDoc, FNode.parent());
}

TXmlNode TXmlNode::FirstChild() const
{
    return IsNull() ? TXmlNode() : TXmlNode(FDoc, FNode.first_child());
}

TXmlNode TXmlNode::NextSibling() const
{
    return IsNull() ? TXmlNode() : TXmlNode(FDoc, FNode.next_sibling());
}

int TXmlNode::ChildCount() const
{
    int count = 0;
    // Counts children of every kind, not only elements.
    for (auto n = FNode.first_child(); n; n = n.next_sibling())
        ++count;
    return count;
}

TXmlNode TXmlNode::AppendElement(const QString& name)
{
    // Appends at the end; on a null node pugixml returns an empty handle, so the result is null.
    return TXmlNode(FDoc, FNode.append_child(name.toUtf8().constData()));
}

TXmlNode TXmlNode::AppendCData(const QString& data)
{
    auto n = FNode.append_child(pugi::node_cdata);
    n.set_value(data.toUtf8().constData());
    return TXmlNode(FDoc, n);
}

TXmlNode TXmlNode::AppendText(const QString& data)
{
    auto n = FNode.append_child(pugi::node_pcdata);
    n.set_value(data.toUtf8().constData());
    return TXmlNode(FDoc, n);
}

void TXmlNode::RemoveChild(const TXmlNode& child)
{
    FNode.remove_child(child.FNode);
}

void TXmlNode::RemoveAllChildren()
{
    // Removes from the front until no child remains.
    while (FNode.first_child())
        FNode.remove_child(FNode.first_child());
}

QVariant TXmlNode::Attribute(const QString& name) const
{
    auto a = FNode.attribute(name.toUtf8().constData());
    return a ? QVariant(FromUtf8(a.value())) : QVariant();
}

bool TXmlNode::HasAttribute(const QString& name) const
{
    return bool(FNode.attribute(name.toUtf8().constData()));
}

void TXmlNode::SetAttribute(const QString& name, const QString& value)
{
    const QByteArray n = name.toUtf8();
    auto a = FNode.attribute(n.constData());
    // An existing attribute is overwritten in place; a new one goes to the end of the list.
    if (!a)
        a = FNode.append_attribute(n.constData());
    a.set_value(value.toUtf8().constData());
}

void TXmlNode::SetAttribute(const QString& name, qint64 value)
{
    SetAttribute(name, QString::number(value));
}

QByteArray TXmlNode::XmlUtf8() const
{
    if (IsNull())
        return QByteArray();
    ByteWriter w;
    // Only the document node prints its declaration; format_raw adds no indentation or line
    // breaks.
    if (FNode.type() == pugi::node_document)
        FNode.print(w, "", pugi::format_raw, pugi::encoding_utf8);
    else
        FNode.print(w, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return w.bytes;
}

QString TXmlNode::Xml() const
{
    return QString::fromUtf8(XmlUtf8());
}
