/*
 * Cuts values out of raw XML text by plain string search, without parsing it into a tree.
 * ExtractBetween takes the first start marker and the next end marker after it. ExtractVal and
 * ExtractIntVal raise when either marker is missing or the value is not an integer. ReadXMLText
 * walks character data from a position: it decodes references through AppendReference, copies
 * CDATA sections whose ends FindCDataClose finds, and stops at any other '<'. ExtractTagCData
 * points ReadXMLText at a "<tag><![CDATA[" element and then requires "</tag>" right after it.
 * DecodeLineBreaks works on its own, on text that has already been cut out.
 */
#include "common/XmlText.h"
#include "platform/Exceptions.h"

namespace {
const QString kCDataOpen = QStringLiteral("<![CDATA[");
const QString kCDataClose = QStringLiteral("]]>");

// "]]>" found by its first character: a one-character search is many times
// faster than QString's search for a short pattern over megabytes of text.
qsizetype FindCDataClose(const QString& text, qsizetype from)
{
    const QChar* data = text.constData();
    const qsizetype size = text.size();
    // A ']' in the last two characters cannot begin "]]>", so the loop ends there. With size 10, a
    // ']' at 8 gives 10 < 10, and the result is -1.
    for (qsizetype p = text.indexOf(QLatin1Char(']'), from); p >= 0 && p + 2 < size;
         p = text.indexOf(QLatin1Char(']'), p + 1))
        if (data[p + 1] == u']' && data[p + 2] == u'>')
            return p;
    return -1;
}

[[noreturn]] void InvalidFormat()
{
    throw Exception(QStringLiteral("Invalid XML format"));
}

// Decodes one character reference "&...;" (position is that of the '&').
void AppendReference(QStringView ref, qsizetype position, QString& value)
{
    // The '&' and ';' are cut off, so "&#65;" leaves "#65" and "&amp;" leaves "amp".
    const QStringView name = ref.mid(1, ref.size() - 2);
    if (name == u"amp")
        value += QLatin1Char('&');
    else if (name == u"lt")
        value += QLatin1Char('<');
    else if (name == u"gt")
        value += QLatin1Char('>');
    else if (name == u"quot")
        value += QLatin1Char('"');
    else {
        bool ok = false;
        uint code = 0;
        // Only the four names above and decimal "#digits" decode. "&#;", a hex form such as
        // "&#x41;" and any other name all fail the digit check and raise.
        if (name.size() > 1 && name[0] == u'#') {
            const QStringView digits = name.mid(1);
            ok = std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
            if (ok)
                code = digits.toUInt(&ok);
            // A number too large for uint makes toUInt clear ok, so an overflow raises just like a
            // code above 0x10FFFF.
            ok = ok && code <= 0x10FFFF;
        }
        // The position in the message counts from 1: "&zz;" starting at index 4 is reported at
        // position 5.
        if (!ok)
            throw EConvertError(QStringLiteral("Invalid HTML encoded character (%1) at position %2")
                                    .arg(ref.toString())
                                    .arg(position + 1));
        const char32_t c = code;
        value += QString::fromUcs4(&c, 1);
    }
}
} // namespace

bool ExtractBetween(const QString& text, const QString& startMarker, const QString& endMarker, QString& value)
{
    // The value is cleared even when false is returned, so a caller never sees an earlier value.
    value.clear();
    const qsizetype p = text.indexOf(startMarker);
    if (p < 0)
        return false;
    const qsizetype from = p + startMarker.size();
    const qsizetype q = text.indexOf(endMarker, from);
    if (q < 0)
        return false;
    value = text.mid(from, q - from);
    return true;
}

QString ExtractVal(const QString& text, const QString& startMarker, const QString& endMarker)
{
    QString value;
    if (!ExtractBetween(text, startMarker, endMarker, value))
        throw Exception(QStringLiteral("XMLPr.ExtractVal:\rXML format error!"));
    return value;
}

// ExtractVal's exception passes through unchanged when a marker is missing; only a failed
// conversion raises EConvertError.
int ExtractIntVal(const QString& text, const QString& startMarker, const QString& endMarker)
{
    const QString value = ExtractVal(text, startMarker, endMarker);
    bool ok = false;
    const int result = value.toInt(&ok);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(value));
    return result;
}

void ReadXMLText(const QString& text, qsizetype& position, QString& value)
{
    const QChar* data = text.constData();
    const qsizetype size = text.size();
    qsizetype pos = position;
    while (pos < size) {
        // A run of plain characters is appended at once.
        qsizetype run = pos;
        while (run < size && data[run] != u'<' && data[run] != u'&')
            ++run;
        if (run > pos)
            value.append(data + pos, run - pos);
        pos = run;
        if (pos >= size)
            break;
        if (data[pos] == u'&') {
            // A reference runs to the first ';' after the '&', however far away. An '&' with no
            // ';' anywhere after it stops everything with position left on that '&'.
            const qsizetype semi = text.indexOf(QLatin1Char(';'), pos);
            if (semi < 0) {
                position = pos;
                InvalidFormat();
            }
            AppendReference(QStringView(text).mid(pos, semi - pos + 1), pos, value);
            pos = semi + 1;
            continue;
        }
        // At '<': only a CDATA section continues the character data.
        if (QStringView(text).mid(pos, kCDataOpen.size()) != kCDataOpen)
            break;
        // Data starts after the 9 characters of "<![CDATA[" and is copied as written, with no
        // reference decoding inside it.
        const qsizetype from = pos + kCDataOpen.size();
        const qsizetype end = FindCDataClose(text, from);
        // On an unclosed section, position is left on its '<' for the caller.
        if (end < 0) {
            position = pos;
            InvalidFormat();
        }
        value.append(data + from, end - from);
        // Moves past the 3 characters of "]]>", so adjacent sections and text join into one value.
        pos = end + kCDataClose.size();
    }
    position = pos;
}

bool ExtractTagCData(const QString& text, const QString& tag, QString& value)
{
    value.clear();
    const QString open = QLatin1Char('<') + tag + QLatin1Char('>') + kCDataOpen;
    const qsizetype p = text.indexOf(open);
    if (p < 0)
        return false;
    // This points at the "<![CDATA[" and not past it, so ReadXMLText reads it as a section. For
    // tag "a", "<a>" is 1 + 2 = 3 characters.
    qsizetype pos = p + tag.size() + 2;
    ReadXMLText(text, pos, value);
    const QString close = QStringLiteral("</") + tag + QLatin1Char('>');
    // Anything other than the closing tag after the data, such as a nested element, raises even
    // though the tag was found.
    if (QStringView(text).mid(pos, close.size()) != close)
        InvalidFormat();
    return true;
}

QString DecodeLineBreaks(const QString& text, bool crlf)
{
    static const QString cr = QStringLiteral("&#13;");
    static const QString lf = QStringLiteral("&#10;");
    qsizetype next = text.indexOf(QLatin1String("&#1"));
    // When neither reference occurs, the text is returned as is, without a copy being built.
    if (next < 0 || (!text.contains(cr) && !text.contains(lf)))
        return text;
    QString result;
    result.reserve(text.size() * 12 / 10);
    qsizetype pos = 0;
    while (next >= 0) {
        result.append(text.constData() + pos, next - pos);
        // Five characters is the length of both "&#13;" and "&#10;".
        const QStringView at = QStringView(text).mid(next, 5);
        if (at == cr) {
            pos = next + 5;
        } else if (at == lf) {
            result += crlf ? QStringLiteral("\r\n") : QStringLiteral("\n");
            pos = next + 5;
        } else {
            result += QLatin1Char('&');
            pos = next + 1;
        }
        next = text.indexOf(QLatin1String("&#1"), pos);
    }
    // The tail after the last match. For "a&#13;&#10;b" with crlf false, the result is "a\nb".
    result.append(text.constData() + pos, text.size() - pos);
    return result;
}
