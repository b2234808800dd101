/*
 * Converts TDateTime values to and from protocol text using fixed character positions rather than
 * a general parser. Writing formats the date and the time separately, and drops whichever part
 * equals day zero or midnight. Reading picks the form by the text's length alone and hands the
 * digits to the encoders, which reject invalid components.
 */
#include "common/IsoDateTime.h"

#include "platform/Exceptions.h"

namespace {
const QString DayZero = QStringLiteral("1899-12-30");
const QString Midnight = QStringLiteral("00:00:00.000");

// Two or four digits at a fixed position; a position without a digit makes
// the component invalid (-1), so the encoding rejects it.
int Digits(const QString& text, int pos, int count)
{
    int value = 0;
    for (int i = pos; i < pos + count; ++i) {
        const QChar c = text[i];
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

// The fraction is read as an integer, as written: ".5" is 5 milliseconds.
int Millis(const QString& text, int pos)
{
    const QString digits = text.mid(pos);
    bool ok = !digits.isEmpty();
    for (QChar c : digits)
        ok = ok && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(digits));
    return digits.toInt();
}

TDateTime DatePart(const QString& text)
{
    // In "2020-12-15" the year is at 0, the month at 5 and the day at 8; the separator characters
    // themselves are not checked.
    return EncodeDate(Digits(text, 0, 4), Digits(text, 5, 2), Digits(text, 8, 2));
}

TDateTime TimePart(const QString& text, int at)
{
    // Hours, minutes and seconds start at at, at+3 and at+6; the fraction runs from at+9 to the
    // end of the text.
    return EncodeTime(Digits(text, at, 2), Digits(text, at + 3, 2), Digits(text, at + 6, 2), Millis(text, at + 9));
}
} // namespace

QString DateTimeToISO(TDateTime value)
{
    const QString date = FormatDateTime(QStringLiteral("yyyy-mm-dd"), value);
    const QString time = FormatDateTime(QStringLiteral("hh:nn:ss.zzz"), value);
    if (date != DayZero)
        return time != Midnight ? date + QLatin1Char('T') + time : date;
    return time != Midnight ? time : QString();
}

TDateTime ISOToDateTime(const QString& text)
{
    const qsizetype length = text.size();
    if (length == 0)
        return 0.0;
    if (length == 10)
        return DatePart(text);
    if (length == 12)
        return TimePart(text, 0);
    // A date, "T" and a time with 1 to 3 fraction digits make 21 to 23 characters. Longer texts,
    // up to 29, are cut to 23, which keeps three fraction digits.
    if (length >= 21 && length <= 29) {
        const QString cut = text.left(23);
        return ComposeDateTime(DatePart(cut), TimePart(cut, 11));
    }
    throw EConvertError(QStringLiteral("Can not convert string to TDateTime: %1").arg(text));
}
