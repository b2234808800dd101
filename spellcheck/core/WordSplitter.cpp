/*
 * Finds word spans in one scan over the text. The other functions build on FindWords: JoinWords
 * makes the comma list the tracker compares, FindWholeWord and ReplaceWholeWord replace whole
 * words only, and MapPosition carries a position across such a replacement.
 */
#include "spellcheck/core/WordSplitter.h"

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
    // A letter outside these ranges, such as an accented Latin letter, separates words.
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= 0x0410 && u <= 0x044F) || u == 0x0401 ||
           u == 0x0451;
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
        // Example: "cat dog" gives "cat,dog", and "cat dog." gives "cat,dog,".
        if (end < text.size())
            joined += u',';
    }
    return joined;
}

QList<TWordSpan> FindWholeWord(const QString& text, const QString& word)
{
    QList<TWordSpan> found;
    for (const TWordSpan& span : FindWords(text)) {
        // The match is exact and case-sensitive; "cat" is not found inside "cats", since spans are
        // whole words.
        if (QStringView(text).mid(span.start, span.length) == word)
            found.append(span);
    }
    return found;
}

QString ReplaceWholeWord(const QString& text, const QString& mistake, const QString& correct)
{
    QString result = text;
    const QList<TWordSpan> spans = FindWholeWord(text, mistake);
    // Last span first, so the starts of earlier spans stay valid.
    for (qsizetype k = spans.size() - 1; k >= 0; --k)
        result.replace(spans[k].start, spans[k].length, correct);
    return result;
}

// Spans must be in text order, as FindWords returns them. Example: one span at 4 of length 3,
// newLength 5: position 10 becomes 12, position 5 stays 5, and position 7, the old end, becomes 9,
// the new end.
qsizetype MapPosition(qsizetype position, const QList<TWordSpan>& spans, qsizetype newLength)
{
    qsizetype shift = 0;
    for (const TWordSpan& span : spans) {
        const qsizetype end = span.start + span.length;
        if (position <= span.start)
            break;
        if (position < end)
            return span.start + shift + qMin(position - span.start, newLength);
        shift += newLength - span.length;
    }
    return position + shift;
}

} // namespace orthova
