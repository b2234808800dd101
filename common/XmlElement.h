#pragma once
// The element family of the XML helpers: element names compared exactly.

#include "common/XmlNode.h"

// Parses the text and returns its document element. Without a document
// element: raises "Error loading XML" (with the parser's reason) when
// raiseOnError is set, else yields a null node.
TXmlNode LoadXMLElement(const QString& text, bool raiseOnError = true);
// The same for UTF-8 text, parsed from these bytes; what a QString would
// change (bad sequences, a byte order mark) reads as it does through one.
TXmlNode LoadXMLElementUtf8(QByteArray text, bool raiseOnError = true);

TXmlNode FindChildElement(const TXmlNode& element, const QString& name);
TXmlNode FirstChildElement(const TXmlNode& element);
// The next following sibling element with this element's own name.
TXmlNode NextSiblingElement(const TXmlNode& element);
// The CDATA sections directly inside the node, concatenated.
QString GetCDataText(const TXmlNode& node);
// The first descendant element with that tag, in document order.
TXmlNode FindDescendantElement(const TXmlNode& element, const QString& tagName);
// GetCDataText of the first descendant element with that tag.
QString GetTagCDataText(const TXmlNode& element, const QString& tagName);
