/*
 * Splits text into runs of Latin letters, basic Cyrillic letters and digits. FindWords yields
 * start and length spans. JoinWords and ReplaceWholeWord both work from those spans, so all three
 * agree on what a word is.
 */
#include "spellcheck/orthova/WordSplitter.h"

namespace orthova {

namespace {

bool IsApostrophe(QChar c)
{
    return c == u'\'' || c == u'\u2019';
}

} // namespace

bool IsLetter(QChar c)
{
    const char16_t u = c.unicode();
    // Only A–Z, a–z, U+0410–U+044F and Ё/ё count as letters, so other letters, such as accented
    // Latin, break a word.
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= 0x0410 && u <= 0x044F) || u == 0x0401
        || u == 0x0451;
}

bool IsWordChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || IsLetter(c);
}

QList<TWordSpan> FindWords(const QString& text)
{
    QList<TWordSpan> words;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        if (!IsWordChar(text[i])) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        // An apostrophe stays inside a word only between two letters. So "didn't" is one word,
        // while "'tis" yields "tis" and "21'" ends before the mark.
        while (i < n) {
            if (IsWordChar(text[i]))
                ++i;
            else if (IsApostrophe(text[i]) && i + 1 < n && IsLetter(text[i - 1]) && IsLetter(text[i + 1]))
                ++i;
            else
                break;
        }
        words.append({start, i - start});
    }
    return words;
}

QString JoinWords(const QString& text)
{
    const QList<TWordSpan> words = FindWords(text);
    QString joined;
    for (qsizetype k = 0; k < words.size(); ++k) {
        joined += QStringView(text).mid(words[k].start, words[k].length);
        const qsizetype end = words[k].start + words[k].length;
        // A comma follows each word except one that ends the text. So "teh budget." gives
        // "teh,budget," and "teh budget" gives "teh,budget".
        if (end < text.size())
            joined += u',';
    }
    return joined;
}

QString ReplaceWholeWord(const QString& text, const QString& mistake, const QString& correct)
{
    QString result = text;
    const QList<TWordSpan> words = FindWords(text);
    // Working from the last span backwards keeps earlier offsets valid when the replacement
    // changes length. Matching is exact and case-sensitive, so "teh" inside "tehx" is untouched.
    for (qsizetype k = words.size() - 1; k >= 0; --k) {
        if (QStringView(text).mid(words[k].start, words[k].length) == mistake)
            result.replace(words[k].start, words[k].length, correct);
    }
    return result;
}

} // namespace orthova
