#pragma once
// The node family of the XML helpers: child names compared without regard to case.

#include "common/XmlNode.h"

// A new document with a version "1.0" declaration and a root element of that name.
TXmlNode NewXMLRoot(const QString& name);
// Parses the text and returns its root element; raises when there is none.
TXmlNode ParseXMLRoot(const QString& text);
bool FindRootElement(const TXmlNode& document, TXmlNode& root);
bool FindChildNode(const TXmlNode& node, const QString& name, TXmlNode& child);
TXmlNode GetChildNode(const TXmlNode& node, const QString& name);
TXmlNode SetChildCData(const TXmlNode& node, const QString& name, const QVariant& value);
void GetChildCData(const TXmlNode& node, const QString& name, QVariant& value);

bool TryGetAttr(const TXmlNode& node, const QString& name, QVariant& value);
bool TryGetAttrStr(const TXmlNode& node, const QString& name, QString& value);
void GetAttr(const TXmlNode& node, const QString& name, QVariant& value);
void GetAttrDef(const TXmlNode& node, const QString& name, const QVariant& def, QVariant& value);
bool TryGetAttrText(const TXmlNode& node, const QString& name, QString& value);
bool TryGetChildValue(const TXmlNode& node, const QString& name, QVariant& value);
bool TryGetChildText(const TXmlNode& node, const QString& name, QString& value);

// For-each enumeration over the element children of a node:
//   for (const TXmlNode& child : ChildElements(node)) ...
class TXMLChildNodeEnumeration;

class TXMLChildNodeEnumerator {
public:
    explicit TXMLChildNodeEnumerator(const TXMLChildNodeEnumeration* enumeration);
    bool MoveNext();
    const TXmlNode& Current() const { return FCurrentNode; }

    // Range-for support: an enumerator that has finished equals end().
    TXMLChildNodeEnumerator& operator++()
    {
        MoveNext();
        return *this;
    }
    const TXmlNode& operator*() const { return FCurrentNode; }
    bool operator!=(std::nullptr_t) const { return FCanMoveNext; }

private:
    const TXMLChildNodeEnumeration* FEnumeration;
    bool FCanMoveNext = true;
    int FIndex = -1;
    pugi::xml_node FChild; // the child at FIndex; the list is walked, not copied
    TXmlNode FCurrentNode;
};

class TXMLChildNodeEnumeration {
public:
    explicit TXMLChildNodeEnumeration(TXmlNode node) : FNode(std::move(node)) {}
    TXMLChildNodeEnumerator GetEnumerator() const { return TXMLChildNodeEnumerator(this); }
    const TXmlNode& Node() const { return FNode; }

    TXMLChildNodeEnumerator begin() const
    {
        TXMLChildNodeEnumerator e(this);
        e.MoveNext();
        return e;
    }
    std::nullptr_t end() const { return nullptr; }

private:
    TXmlNode FNode;
};

TXMLChildNodeEnumeration ChildElements(const TXmlNode& node);
