/*
 * Sets up a plain-text QTextEdit that can't be edited and filters its keys, so Enter and Escape
 * reach the enclosing dialog.
 */
#include "ui/ReadOnlyMemo.h"

#include <QKeyEvent>

TReadOnlyMemo::TReadOnlyMemo(QWidget* parent) : QTextEdit(parent)
{
    setReadOnly(true);
    setAcceptRichText(false);
    setTabChangesFocus(true);
    // Selectable by mouse only: a read-only box never shows a blinking caret.
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setFocusPolicy(Qt::StrongFocus);
}

void TReadOnlyMemo::SetText(const QString& text)
{
    QString shown = text;
    // CR LF is replaced first; replacing lone CR first would turn each CR LF into two line breaks.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    setPlainText(shown);
}

void TReadOnlyMemo::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        event->accept();
        return;
    }
    // An ignored key event goes on to the parent dialog, where its default button or reject
    // handles it.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape) {
        event->ignore();
        return;
    }
    QTextEdit::keyPressEvent(event);
}
