/*
 * Reads, writes and corrects the text of a control, and chooses how by the control's kind.
 * QLineEdit, QTextEdit and QPlainTextEdit go through their own APIs; any other object goes through
 * its "text" property, then "plainText". ReplaceWordInControl gets the whole-word spans of the
 * mistake from FindWholeWord and edits them in place for the three edit kinds. It saves the
 * caret's anchor and position first and sets them back through MapPosition afterwards. For any
 * other object it rewrites the whole text with ReplaceWholeWord and WriteControlText.
 */
#include "spellcheck/widgets/ControlText.h"

#include "spellcheck/core/WordSplitter.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVariant>

namespace orthova {

QString ReadControlText(const QObject* control)
{
    if (!control)
        return QString();
    if (auto* edit = qobject_cast<const QLineEdit*>(control))
        return edit->text();
    if (auto* edit = qobject_cast<const QTextEdit*>(control))
        return edit->toPlainText();
    if (auto* edit = qobject_cast<const QPlainTextEdit*>(control))
        return edit->toPlainText();
    // A property the object lacks gives an invalid QVariant, so "plainText" is tried only then; an
    // object with neither property gives an empty string.
    QVariant text = control->property("text");
    if (!text.isValid())
        text = control->property("plainText");
    return text.toString();
}

void WriteControlText(QObject* control, const QString& text)
{
    // The three edit kinds are tried in turn; for anything else "plainText" is set only when
    // setProperty("text") reports false. A null control is left untouched.
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        edit->setText(text);
    else if (auto* edit = qobject_cast<QTextEdit*>(control))
        edit->setPlainText(text);
    else if (auto* edit = qobject_cast<QPlainTextEdit*>(control))
        edit->setPlainText(text);
    else if (control && !control->setProperty("text", text))
        control->setProperty("plainText", text);
}

namespace {

// One document edit for the rich and plain text edits; each replacement
// takes the format of the word it replaces.
void ReplaceInDocument(QTextDocument* document, QTextCursor& caret, const QList<TWordSpan>& spans,
                       const QString& correct)
{
    // Both ends of the caret are saved before the edit so that a selection, and its direction, can
    // be rebuilt afterwards.
    const int position = caret.position();
    const int anchor = caret.anchor();
    QTextCursor edit(document);
    // With one edit block, all replacements undo as a single step.
    edit.beginEditBlock();
    // Spans are replaced from last to first so that each replacement leaves the earlier spans'
    // offsets valid. Going forward, turning a 4-letter word into 6 letters would shift every later
    // span by 2.
    for (qsizetype k = spans.size() - 1; k >= 0; --k) {
        const int start = int(spans[k].start);
        // charFormat gives the format of the character just before the cursor, so placing the
        // cursor after the word's first character picks up that character's format.
        edit.setPosition(start + 1);
        const QTextCharFormat format = edit.charFormat(); // that of the word's first character
        edit.setPosition(start);
        edit.setPosition(start + int(spans[k].length), QTextCursor::KeepAnchor);
        edit.insertText(correct, format);
    }
    edit.endEditBlock();
    // The anchor is set first and the position second with KeepAnchor, so a selection made
    // backwards stays backwards.
    caret.setPosition(int(MapPosition(anchor, spans, correct.size())));
    caret.setPosition(int(MapPosition(position, spans, correct.size())), QTextCursor::KeepAnchor);
}

template <typename TextEdit>
bool ReplaceInTextEdit(TextEdit* edit, const QString& mistake, const QString& correct)
{
    const QList<TWordSpan> spans = FindWholeWord(edit->document()->toPlainText(), mistake);
    if (spans.isEmpty())
        return false;
    QTextCursor caret = edit->textCursor();
    ReplaceInDocument(edit->document(), caret, spans, correct);
    edit->setTextCursor(caret);
    return true;
}

bool ReplaceInLineEdit(QLineEdit* edit, const QString& mistake, const QString& correct)
{
    const QList<TWordSpan> spans = FindWholeWord(edit->text(), mistake);
    if (spans.isEmpty())
        return false;
    const int position = edit->cursorPosition();
    // QLineEdit exposes no anchor, so it is derived here. Without a selection it is the cursor
    // itself; a cursor at selectionStart means the anchor is selectionEnd, and otherwise it is
    // selectionStart. For example, selection 3..8 with the cursor at 3 gives anchor 8.
    const int anchor = !edit->hasSelectedText()             ? position
                       : position == edit->selectionStart() ? edit->selectionEnd()
                                                            : edit->selectionStart();
    // Selecting and inserting keeps the undo history, as typing does.
    for (qsizetype k = spans.size() - 1; k >= 0; --k) {
        // Selecting the span and then calling insert replaces exactly that span.
        edit->setSelection(int(spans[k].start), int(spans[k].length));
        edit->insert(correct);
    }
    const int newAnchor = int(MapPosition(anchor, spans, correct.size()));
    const int newPosition = int(MapPosition(position, spans, correct.size()));
    // setSelection accepts a negative length and leaves the cursor at start plus length. So a
    // backward selection ends with the cursor at newPosition, as it was before.
    if (newAnchor == newPosition)
        edit->setCursorPosition(newPosition);
    else
        edit->setSelection(newAnchor, newPosition - newAnchor);
    return true;
}

} // namespace

bool ReplaceWordInControl(QObject* control, const QString& mistake, const QString& correct)
{
    // An empty mistake is refused before any lookup.
    if (!control || mistake.isEmpty())
        return false;
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        return ReplaceInLineEdit(edit, mistake, correct);
    if (auto* edit = qobject_cast<QTextEdit*>(control))
        return ReplaceInTextEdit(edit, mistake, correct);
    if (auto* edit = qobject_cast<QPlainTextEdit*>(control))
        return ReplaceInTextEdit(edit, mistake, correct);
    const QString text = ReadControlText(control);
    const QString replaced = ReplaceWholeWord(text, mistake, correct);
    // The result comes only from comparing the texts, so replacing a word with itself reports no
    // change.
    if (replaced == text)
        return false;
    WriteControlText(control, replaced);
    return true;
}

} // namespace orthova
