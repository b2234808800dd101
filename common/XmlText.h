#pragma once
// The text family of the XML helpers: values cut out of raw XML text without
// building a tree, for replies of many megabytes. Linear in the text's size.

#include <QString>

bool ExtractBetween(const QString& text, const QString& startMarker, const QString& endMarker, QString& value);
QString ExtractVal(const QString& text, const QString& startMarker, const QString& endMarker);
int ExtractIntVal(const QString& text, const QString& startMarker, const QString& endMarker);

// Appends the character data at position (entities decoded, CDATA sections
// taken as written) to value and leaves position on the next other tag.
void ReadXMLText(const QString& text, qsizetype& position, QString& value);
// The character data of the first "<tag><![CDATA[" element; false when absent.
bool ExtractTagCData(const QString& text, const QString& tag, QString& value);
// Drops "&#13;" and turns "&#10;" into CR LF (crlf) or LF.
QString DecodeLineBreaks(const QString& text, bool crlf);
