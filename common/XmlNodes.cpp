/*
 * Node-level helpers in which child element names match without regard to case: building and
 * parsing a root, finding children, reading and writing CDATA and text children and attributes,
 * and enumerating child elements. Try forms report a miss by returning false with a cleared
 * output, while Get forms raise Exception naming the node and name. FindChildNode is the shared
 * lookup that the setters and getters build on, and the enumerator walks element children of the
 * node its enumeration holds.
 */
#include "common/XmlNodes.h"
#include "platform/Exceptions.h"

TXmlNode NewXMLRoot(const QString& name)
{
    TXmlNode doc = TXmlNode::NewDocument();
    // The declaration goes in before the element, so it prints first when the document is
    // serialised.
    auto decl = doc.Raw().append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    // Returns the new root element, which keeps the document alive.
    return doc.AppendElement(name);
}

TXmlNode ParseXMLRoot(const QString& text)
{
    TXmlParseResult result;
    TXmlNode doc = TXmlNode::Parse(text, &result);
    // Only well-formedness is checked here; a text without elements passes it and fails the root
    // search below.
    if (!result.WellFormed)
        throw Exception(QStringLiteral("XML parse error: ") + result.Reason);
    TXmlNode root;
    if (!FindRootElement(doc, root))
        throw Exception(QStringLiteral("XML format error: root not found!\r\r") + text.left(100));
    return root;
}

bool FindRootElement(const TXmlNode& document, TXmlNode& root)
{
    root = TXmlNode();
    if (document.IsNull())
        return false;
    // The first element child, skipping declarations, comments and instructions.
    for (auto c = document.Raw().first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element) {
            root = TXmlNode(document.Doc(), c);
            return true;
        }
    return false;
}

bool FindChildNode(const TXmlNode& node, const QString& name, TXmlNode& child)
{
    child = TXmlNode();
    if (node.IsNull())
        return false;
    for (auto c = node.Raw().first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && QString::fromUtf8(c.name()).compare(name, Qt::CaseInsensitive) == 0) {
            child = TXmlNode(node.Doc(), c);
            return true;
        }
    return false;
}

TXmlNode GetChildNode(const TXmlNode& node, const QString& name)
{
    TXmlNode child;
    if (!FindChildNode(node, name, child))
        throw Exception(QStringLiteral("XML format error: child node with name \"%1\" not found").arg(name));
    return child;
}

TXmlNode SetChildCData(const TXmlNode& node, const QString& name, const QVariant& value)
{
    TXmlNode child;
    if (FindChildNode(node, name, child)) {
        // One CDATA child is updated in place; one child of another kind is kept and the CDATA
        // appended after it; more than one are all removed first.
        const int count = child.ChildCount();
        if (count == 1) {
            TXmlNode only = child.FirstChild();
            if (only.NodeType() == ntCData) {
                only.SetNodeValue(value.toString());
                return only;
            }
        } else if (count > 1) {
            child.RemoveAllChildren();
        }
    } else {
        // The copy of the const node shares its document and allows AppendElement.
        child = TXmlNode(node).AppendElement(name);
    }
    return child.AppendCData(value.toString());
}

void GetChildCData(const TXmlNode& node, const QString& name, QVariant& value)
{
    value = QVariant();
    TXmlNode child;
    if (!FindChildNode(node, name, child))
        return;
    // Text children are ignored; a child with no CDATA gives an empty string, not Null.
    QByteArray all;
    for (auto c = child.Raw().first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_cdata)
            all += c.value();
    value = QString::fromUtf8(all);
}

bool TryGetAttr(const TXmlNode& node, const QString& name, QVariant& value)
{
    value = node.IsNull() ? QVariant() : node.Attribute(name);
    // An absent attribute or a null node reads as Null; an empty attribute value still counts as
    // found.
    return !value.isNull();
}

bool TryGetAttrStr(const TXmlNode& node, const QString& name, QString& value)
{
    QVariant v;
    if (!TryGetAttr(node, name, v))
        return false;
    value = v.toString();
    return true;
}

void GetAttr(const TXmlNode& node, const QString& name, QVariant& value)
{
    if (!TryGetAttr(node, name, value))
        throw Exception(QStringLiteral("XMLPr: XML node \"%1\" has no attribute \"%2\"").arg(node.NodeName(), name));
}

void GetAttrDef(const TXmlNode& node, const QString& name, const QVariant& def, QVariant& value)
{
    if (!TryGetAttr(node, name, value))
        value = def;
}

bool TryGetAttrText(const TXmlNode& node, const QString& name, QString& value)
{
    // Also false for a present but empty attribute.
    return TryGetAttrStr(node, name, value) && !value.isEmpty();
}

bool TryGetChildValue(const TXmlNode& node, const QString& name, QVariant& value)
{
    value = QVariant();
    TXmlNode child;
    if (!FindChildNode(node, name, child))
        return false;
    const int count = child.ChildCount();
    // An empty element counts as found, with a Null value.
    if (count == 0)
        return true;
    TXmlNode only = child.FirstChild();
    if (count == 1 && (only.NodeType() == ntText || only.NodeType() == ntCData)) {
        const QString text = only.NodeValue().toString();
        // Empty text leaves the value Null.
        if (!text.isEmpty())
            value = text;
        return true;
    }
    // Several children, or one that is not text or CDATA, raise an exception.
    throw Exception(QStringLiteral("Element \"%1\" does not contain a single text node").arg(child.NodeName()));
}

bool TryGetChildText(const TXmlNode& node, const QString& name, QString& value)
{
    QVariant v;
    if (!TryGetChildValue(node, name, v))
        return false;
    value = v.toString();
    return true;
}

TXMLChildNodeEnumerator::TXMLChildNodeEnumerator(const TXMLChildNodeEnumeration* enumeration)
    : FEnumeration(enumeration)
{
}

bool TXMLChildNodeEnumerator::MoveNext()
{
    // Once a move has failed, the enumerator stays at its end.
    if (!FCanMoveNext)
        return false;
    const TXmlNode& parent = FEnumeration->Node();
    // A negative FIndex means no move yet, so the walk starts at the parent's first child.
    if (FIndex < 0)
        FChild = parent.IsNull() ? pugi::xml_node() : parent.Raw().first_child();
    else
        FChild = FChild.next_sibling();
    ++FIndex;
    // Non-element children are skipped but still counted, so FIndex is the position among all
    // children: an element after one text node gets 1.
    while (FChild && FChild.type() != pugi::node_element) {
        FChild = FChild.next_sibling();
        ++FIndex;
    }
    // A null current node marks the end.
    FCurrentNode = FChild ? TXmlNode(parent.Doc(), FChild) : TXmlNode();
    FCanMoveNext = bool(FChild);
    return FCanMoveNext;
}

TXMLChildNodeEnumeration ChildElements(const TXmlNode& node)
{
    return TXMLChildNodeEnumeration(node);
}
