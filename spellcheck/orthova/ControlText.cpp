/*
 * Maps a tracked control to its text and caret through a chain of casts. QLineEdit, QTextEdit and
 * QPlainTextEdit use their own accessors. Any other object falls back to its "text" property, then
 * "plainText", for both reading and writing. Caret functions handle only the three editor kinds.
 */
#include "spellcheck/orthova/ControlText.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextEdit>
#include <QVariant>

namespace orthova {

QString ReadControlText(const QObject* control)
{
    // A null control yields an empty string rather than a dereference.
    if (!control)
        return QString();
    if (auto* edit = qobject_cast<const QLineEdit*>(control))
        return edit->text();
    if (auto* edit = qobject_cast<const QTextEdit*>(control))
        return edit->toPlainText();
    if (auto* edit = qobject_cast<const QPlainTextEdit*>(control))
        return edit->toPlainText();
    // An invalid "text" variant means the object has no such property, so "plainText" is tried
    // next. If neither exists, the invalid variant converts to an empty string.
    QVariant text = control->property("text");
    if (!text.isValid())
        text = control->property("plainText");
    return text.toString();
}

void WriteControlText(QObject* control, const QString& text)
{
    // For other objects, setProperty("text") returns false when the class declares no such
    // property (Qt then keeps it as a dynamic property), and only then is "plainText" set. A null
    // control is ignored.
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        edit->setText(text);
    else if (auto* edit = qobject_cast<QTextEdit*>(control))
        edit->setPlainText(text);
    else if (auto* edit = qobject_cast<QPlainTextEdit*>(control))
        edit->setPlainText(text);
    else if (control && !control->setProperty("text", text))
        control->setProperty("plainText", text);
}

int CaretPosition(const QObject* control)
{
    // With a selection, the selection's start is reported, not where the cursor sits. For example,
    // dragging over "teh" from 20 to 23 reports 20.
    if (auto* edit = qobject_cast<const QLineEdit*>(control))
        return edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
    if (auto* edit = qobject_cast<const QTextEdit*>(control))
        return edit->textCursor().selectionStart();
    if (auto* edit = qobject_cast<const QPlainTextEdit*>(control))
        return edit->textCursor().selectionStart();
    return 0;
}

void SetCaretPosition(QObject* control, int position)
{
    // Clamping to the length read through ReadControlText turns -5 into 0 and 99 on a 10-character
    // text into 10. QTextCursor::setPosition rejects positions outside the document.
    const int length = int(ReadControlText(control).size());
    position = qBound(0, position, length);
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        edit->setCursorPosition(position);
    } else if (auto* edit = qobject_cast<QTextEdit*>(control)) {
        QTextCursor cursor = edit->textCursor();
        // Moving with the default anchor mode collapses any selection to the new caret.
        cursor.setPosition(position);
        edit->setTextCursor(cursor);
    } else if (auto* edit = qobject_cast<QPlainTextEdit*>(control)) {
        QTextCursor cursor = edit->textCursor();
        cursor.setPosition(position);
        edit->setTextCursor(cursor);
    }
}

} // namespace orthova
