// Reading and correcting the text of a tracked control, whatever its kind:
// line edits, text edits, plain text edits, and anything with a "text" or
// "plainText" property.
#pragma once

#include <QString>

class QObject;

namespace orthova {

QString ReadControlText(const QObject* control);
void WriteControlText(QObject* control, const QString& text);
// Replaces every whole-word occurrence of `mistake` by `correct` in place,
// as one edit: the rest of the text keeps its formatting, the undo history
// stays, and the caret and the selection keep their places among the
// characters around them. Returns whether the text changed.
bool ReplaceWordInControl(QObject* control, const QString& mistake, const QString& correct);

} // namespace orthova
