#pragma once
// Server result documents with warnings and hints for the user: the
// WARNINGS and HINTS elements are handed to the notifier (duplicates once)
// and removed; the user interface shows them.

#include "common/XmlNode.h"

// The document (an empty one for empty text); raises "Error loading XML"
// with the parser's reason for text that is not XML.
TXmlNode LoadResultXML(const QString& AText);
// LoadResultXML, then the cleaned document's XML text.
QString PrepareResultXML(const QString& AText);
