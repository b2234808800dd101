/*
 * Element-level helpers over TXmlNode: loading text into its document element and finding child,
 * sibling and descendant elements by exact name. Both loaders pass the parse outcome to
 * ParsedElement, which chooses between a root, a null node and an exception. The finders return a
 * null node for null input and otherwise wrap each pugixml hit with the input's shared document,
 * so the result keeps that document alive.
 */
#include "common/XmlElement.h"
#include "platform/Exceptions.h"

namespace {
TXmlNode ParsedElement(const TXmlNode& doc, const TXmlParseResult& result, bool raiseOnError)
{
    // A document that did not parse has no document element, whatever pugixml kept of it.
    TXmlNode root = result.WellFormed ? doc.DocumentElement() : TXmlNode();
    if (root.IsNull() && raiseOnError) {
        QString message = QStringLiteral("Error loading XML");
        // The reason already ends with the byte offset, e.g. " (offset 12)".
        if (!result.Reason.isEmpty())
            message += QStringLiteral(":\r\n") + result.Reason;
        throw Exception(message);
    }
    return root;
}
} // namespace

TXmlNode LoadXMLElement(const QString& text, bool raiseOnError)
{
    TXmlParseResult result;
    const TXmlNode doc = TXmlNode::Parse(text, &result);
    return ParsedElement(doc, result, raiseOnError);
}

TXmlNode LoadXMLElementUtf8(QByteArray text, bool raiseOnError)
{
    // Only valid UTF-8 without a leading mark takes the in-place path; the other texts pay for the
    // conversion and a copy.
    if (text.startsWith("\xEF\xBB\xBF") || !QByteArrayView(text).isValidUtf8())
        return LoadXMLElement(QString::fromUtf8(text), raiseOnError);
    TXmlParseResult result;
    const TXmlNode doc = TXmlNode::ParseUtf8(std::move(text), &result);
    return ParsedElement(doc, result, raiseOnError);
}

TXmlNode FindChildElement(const TXmlNode& element, const QString& name)
{
    if (element.IsNull())
        return TXmlNode();
    // Names compare byte for byte as UTF-8, so case matters.
    const QByteArray n = name.toUtf8();
    for (auto c = element.Raw().first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && n == c.name())
            return TXmlNode(element.Doc(), c);
    return TXmlNode();
}

TXmlNode FirstChildElement(const TXmlNode& element)
{
    if (element.IsNull())
        return TXmlNode();
    for (auto c = element.Raw().first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element)
            return TXmlNode(element.Doc(), c);
    return TXmlNode();
}

TXmlNode NextSiblingElement(const TXmlNode& element)
{
    if (element.IsNull())
        return TXmlNode();
    // pugixml's named next_sibling skips siblings with other names; a miss becomes a null TXmlNode
    // through the constructor.
    return TXmlNode(element.Doc(), element.Raw().next_sibling(element.Raw().name()));
}

QString GetCDataText(const TXmlNode& node)
{
    if (node.IsNull())
        return QString();
    QByteArray all;
    for (auto c = node.Raw().first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_cdata)
            all += c.value();
    return QString::fromUtf8(all);
}

TXmlNode FindDescendantElement(const TXmlNode& element, const QString& tagName)
{
    if (element.IsNull())
        return TXmlNode();
    const QByteArray tag = tagName.toUtf8();
    pugi::xml_node found =
        element.Raw().find_node([&tag](pugi::xml_node n) { return n.type() == pugi::node_element && tag == n.name(); });
    return TXmlNode(element.Doc(), found);
}

QString GetTagCDataText(const TXmlNode& element, const QString& tagName)
{
    return GetCDataText(FindDescendantElement(element, tagName));
}
