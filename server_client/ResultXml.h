#pragma once
// Server result documents with warnings and hints for the user: the
// WARNINGS and HINTS elements are taken out (duplicates once) and handed to
// the notifier, which the user interface implements.

#include "common/XmlNode.h"

#include <QByteArray>
#include <QStringList>

// A reply parsed once: its root element (null for an empty reply) with the
// warnings and hints taken out, as data for the caller to hand on.
struct TServerReply {
    TXmlNode Root;
    QStringList Warnings;
    QStringList Hints;
};

// Parses a reply from its UTF-8 bytes; raises "Error loading XML" with the
// parser's reason for text that is not XML. Notifies nobody.
TServerReply ReadResultXML(QByteArray AUtf8);
// Hands the reply's warnings and hints to the notifier (nothing when none).
void ShowServerMessages(const TServerReply& AReply);

// The document (an empty one for empty text), its warnings and hints shown;
// raises like ReadResultXML.
TXmlNode LoadResultXML(const QString& AText);
// LoadResultXML, then the cleaned document's XML text.
QString PrepareResultXML(const QString& AText);
