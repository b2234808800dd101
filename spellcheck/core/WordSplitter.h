// How a control's text falls apart into words.
//
// Word characters are the digits, Latin A-Z and a-z, Cyrillic А-я and Ё/ё.
// An apostrophe (' or ’) between two letters belongs to the word, so
// "didn't" and "O'Neil" stay whole; everything else (hyphen, underscore,
// blanks, punctuation) separates.
#pragma once

#include <QList>
#include <QString>

namespace orthova {

bool IsWordChar(QChar c);
bool IsLetter(QChar c);

struct TWordSpan {
    qsizetype start;
    qsizetype length;
};

// Every word of the text, in order.
QList<TWordSpan> FindWords(const QString& text);

// The words joined by commas; a separator after the last word adds one
// trailing comma, a text without words gives an empty string.
QString JoinWords(const QString& text);

// Where `word` stands in the text as a whole word, first to last.
QList<TWordSpan> FindWholeWord(const QString& text, const QString& word);

// The text with every whole-word occurrence of `mistake` replaced.
QString ReplaceWholeWord(const QString& text, const QString& mistake, const QString& correct);

// Where a position of the text lands once every span (all of one length) is
// replaced by a word of `newLength` characters: among the same characters
// around it. A position inside a replaced word keeps its distance from the
// word's start, up to the new word's end.
qsizetype MapPosition(qsizetype position, const QList<TWordSpan>& spans, qsizetype newLength);

} // namespace orthova
