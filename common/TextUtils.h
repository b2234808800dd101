#pragma once
// Small text helpers shared by the subsystems.

#include <QString>
#include <QVariant>

// Removes leading and trailing blanks and control characters (all below 33).
QString TrimBlanks(const QString& text);
// Splits at the first sep: both halves trimmed; without sep the whole trimmed
// text is left and right is empty.
void SplitPair(const QString& text, QChar sep, QString& left, QString& right);
// Appends in place.
void AppendText(QString& text, const QString& add);
// Nothing for an empty add; add alone for an empty text; else text, sep, add.
void AppendWithSeparator(QString& text, const QString& add, const QString& sep);
// In a text holding a line feed, every LF not preceded by CR becomes CR LF.
QString NormalizeLineBreaks(const QString& text);
// The default for Null (a QVariant holding nullptr), 0 for an unassigned
// (invalid) value, else the integer conversion: numbers round half to even,
// true is -1, text is read as a number. Raises EConvertError when the value
// cannot be converted.
int VariantToIntDef(const QVariant& value, int def = 0);
