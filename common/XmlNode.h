#pragma once
// A counted reference to a node of a pugixml document: the node keeps its
// document alive, so a returned root element outlives the code that parsed it.
// Both XML helper families (XmlElement.h, XmlNodes.h) work on it.

#include <QString>
#include <QVariant>
#include <memory>
#include <pugixml.hpp>

// Node kinds with the W3C numbering.
enum TXmlNodeType {
    ntNone = 0,
    ntElement = 1,
    ntText = 3,
    ntCData = 4,
    ntProcessingInstr = 7,
    ntComment = 8,
    ntDocument = 9
};

// How a text parsed. Well-formed means one document: besides its one root
// element only white space, comments, instructions and a leading declaration.
// A text without any element is well-formed here; callers decide about that.
struct TXmlParseResult {
    bool WellFormed = true;
    bool HasRoot = false;
    // Why not well-formed, or why there is no root: the parser's reason
    // followed by " (offset N)", N counting bytes of the UTF-8 text.
    QString Reason;
};

class TXmlNode {
public:
    TXmlNode() = default;
    TXmlNode(std::shared_ptr<pugi::xml_document> doc, pugi::xml_node node);

    // A new empty document (its document node).
    static TXmlNode NewDocument();
    // Parses UTF-8 or QString text; returns the document node and the result.
    // The document parses the bytes in place and keeps them: text handed over
    // (moved in) is not copied.
    static TXmlNode Parse(const QString& text, TXmlParseResult* result = nullptr);
    static TXmlNode ParseUtf8(QByteArray text, TXmlParseResult* result = nullptr);

    bool IsNull() const { return !FDoc || !FNode; }
    explicit operator bool() const { return !IsNull(); }
    bool operator==(const TXmlNode& other) const { return FNode == other.FNode; }

    pugi::xml_node Raw() const { return FNode; }
    const std::shared_ptr<pugi::xml_document>& Doc() const { return FDoc; }
    TXmlNode OwnerDocument() const;
    TXmlNode DocumentElement() const;

    int NodeType() const;
    QString NodeName() const;
    // Text of a text or CDATA node; for an element the text of its only text
    // child as the document models give it; Null for other nodes.
    QVariant NodeValue() const;
    void SetNodeValue(const QString& value);
    // All character data below the node, in document order.
    QString Text() const;
    // The same as UTF-8, as the document holds it (large texts: no conversion).
    QByteArray TextUtf8() const;
    // The same without a copy when one node holds it all (a file chunk): a
    // view of the document, valid while it lives; else TextUtf8 kept in spread.
    QByteArrayView TextView(QByteArray& spread) const;

    TXmlNode ParentNode() const;
    TXmlNode FirstChild() const;
    TXmlNode NextSibling() const;
    int ChildCount() const;

    TXmlNode AppendElement(const QString& name);
    TXmlNode AppendCData(const QString& data);
    TXmlNode AppendText(const QString& data);
    void RemoveChild(const TXmlNode& child);
    void RemoveAllChildren();

    // Attributes: an absent one reads as a Null variant.
    QVariant Attribute(const QString& name) const;
    bool HasAttribute(const QString& name) const;
    void SetAttribute(const QString& name, const QString& value);
    void SetAttribute(const QString& name, qint64 value);

    // Serialised without indentation; a document node with its declaration.
    QString Xml() const;
    QByteArray XmlUtf8() const;

private:
    std::shared_ptr<pugi::xml_document> FDoc;
    pugi::xml_node FNode;
};

QString FromUtf8(const char* text);
