// Reading and writing the text of a tracked control, whatever its kind:
// line edits, text edits, plain text edits, and anything with a "text" or
// "plainText" property.
#pragma once

#include <QString>

class QObject;

namespace orthova {

QString ReadControlText(const QObject* control);
void WriteControlText(QObject* control, const QString& text);
// Caret position counted in characters from the start of the text.
int CaretPosition(const QObject* control);
void SetCaretPosition(QObject* control, int position);

} // namespace orthova
