#include "http/UrlEncode.h"

namespace {

bool NeedsEncoding(char16_t c)
{
    return c == u' ' || (c >= u'!' && c <= u'/') || (c >= u':' && c <= u'?') || (c >= u'[' && c <= u'`') ||
           (c >= u'{' && c <= u'~');
}

} // namespace

QString UrlEncode(const QString& AText)
{
    static const char Hex[] = "0123456789ABCDEF";
    QString result;
    result.reserve(AText.size() * 3);
    for (QChar qc : AText) {
        const char16_t c = qc.unicode();
        if (NeedsEncoding(c)) {
            result += QLatin1Char('%');
            result += QLatin1Char(Hex[c >> 4]);
            result += QLatin1Char(Hex[c & 0xF]);
        } else {
            result += qc;
        }
    }
    return result;
}
