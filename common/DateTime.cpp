/*
 * Converts TDateTime doubles to and from calendar fields by counting whole days from 1970-01-01.
 * It uses era arithmetic over 400-year cycles of 146097 days, with years that start in March.
 * Every decoder and the formatter go through Split, which rounds the value to whole milliseconds
 * once. Because of this, a value a hair before midnight rolls the date and the time over together.
 * The Qt conversions pass through local time. FormatDateTime walks the pattern in runs of one
 * letter.
 */
#include "common/DateTime.h"

#include "platform/Exceptions.h"

#include <cmath>
#include <cstdlib>

namespace {
// 1899-12-30 counted from 1970-01-01.
constexpr int64_t DayZeroFromUnix = -25569;
// Beyond 9999-12-31 nothing is representable; keeps llround defined.
constexpr double MaxAbsValue = 3.0e6;

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d)
{
    // January and February count to the year before, so a leap day is always the last day of its
    // year.
    y -= m <= 2;
    // Floors the division for negative years so that yoe stays within 0..399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    // Day of the year counted from March 1: March 1 gives 0 and January 1 (m = 1) gives 1532 / 5 =
    // 306.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // Moves the origin from the era start to 1970-01-01. For 1970-01-01, era 4 and doe 135080 give
    // 584388 + 135080 - 719468 = 0.
    return era * 146097 + int64_t(doe) - 719468;
}

void CivilFromDays(int64_t z, int& year, int& month, int& day)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    // Removes the leap days of the cycle before dividing by 365, so the last day of a 4-, 100- or
    // 400-year span stays in its year.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = int(doy - (153 * mp + 2) / 5 + 1);
    month = int(mp < 10 ? mp + 3 : mp - 9);
    year = int(int64_t(yoe) + era * 400 + (month <= 2));
}

// Whole days and the millisecond of the day, as the value rounds.
void Split(TDateTime value, int64_t& days, int64_t& msOfDay)
{
    double v = value.Value;
    if (!std::isfinite(v) || std::fabs(v) > MaxAbsValue)
        v = 0;
    const int64_t ms = std::llround(v * double(MSecsPerDay));
    // Days truncate toward zero, and the time of day takes the absolute remainder. -1.25 gives ms
    // -108000000, days -1 and msOfDay 21600000, which is 06:00. 0.99999999999 rounds to 86400000
    // ms, which is day 1 at 00:00.
    days = ms / MSecsPerDay;
    msOfDay = std::llabs(ms) % MSecsPerDay;
}

QString Pad(int value, int width)
{
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}
} // namespace

bool IsLeapYear(int year)
{
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int DaysInMonth(int year, int month)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    return days[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
}

bool TryEncodeDate(int year, int month, int day, TDateTime& result)
{
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
        return false;
    // 1900-01-01 is -25567 days from 1970, so it encodes as -25567 + 25569 = 2.
    result = double(DaysFromCivil(year, unsigned(month), unsigned(day)) - DayZeroFromUnix);
    return true;
}

bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& result)
{
    if (hour < 0 || hour > 23 || min < 0 || min > 59 || sec < 0 || sec > 59 || msec < 0 || msec > 999)
        return false;
    // 06:00 is 21600000 ms, a quarter of 86400000, so it encodes as 0.25.
    result = double((int64_t(hour) * 3600 + min * 60 + sec) * 1000 + msec) / double(MSecsPerDay);
    return true;
}

TDateTime EncodeDate(int year, int month, int day)
{
    TDateTime result;
    if (!TryEncodeDate(year, month, day, result))
        throw EConvertError(QStringLiteral("Invalid argument to date encode"));
    return result;
}

TDateTime EncodeTime(int hour, int min, int sec, int msec)
{
    TDateTime result;
    if (!TryEncodeTime(hour, min, sec, msec, result))
        throw EConvertError(QStringLiteral("Invalid argument to time encode"));
    return result;
}

TDateTime ComposeDateTime(TDateTime date, TDateTime time)
{
    const double d = std::trunc(date.Value);
    // Only the time's fraction is used, as a positive amount. It is subtracted for a negative
    // date, so date -1 with time 0.25 gives -1.25.
    const double t = std::fabs(time.Value - std::trunc(time.Value));
    return d < 0 ? d - t : d + t;
}

void DecodeDate(TDateTime value, int& year, int& month, int& day)
{
    int64_t days, ms;
    Split(value, days, ms);
    CivilFromDays(days + DayZeroFromUnix, year, month, day);
}

void DecodeTime(TDateTime value, int& hour, int& min, int& sec, int& msec)
{
    int64_t days, ms;
    Split(value, days, ms);
    msec = int(ms % 1000);
    ms /= 1000;
    sec = int(ms % 60);
    ms /= 60;
    min = int(ms % 60);
    hour = int(ms / 60);
}

void DecodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& min, int& sec, int& msec)
{
    DecodeDate(value, year, month, day);
    DecodeTime(value, hour, min, sec, msec);
}

int DayOfWeek(TDateTime value)
{
    int64_t days, ms;
    Split(value, days, ms);
    // Day zero was a Saturday.
    return int(((days % 7) + 7 + 6) % 7) + 1;
}

TDateTime Now()
{
    return DateTimeFromQDateTime(QDateTime::currentDateTime());
}

TDateTime Date()
{
    return std::trunc(Now().Value);
}

TDateTime DateTimeFromQDateTime(const QDateTime& value)
{
    if (!value.isValid())
        return 0.0;
    const QDateTime local = value.toLocalTime();
    const QDate d = local.date();
    const QTime t = local.time();
    TDateTime date, time;
    if (!TryEncodeDate(d.year(), d.month(), d.day(), date))
        return 0.0;
    // The result is ignored because QTime fields are in range. time starts at 0.0, so it would
    // give midnight anyway.
    TryEncodeTime(t.hour(), t.minute(), t.second(), t.msec(), time);
    return ComposeDateTime(date, time);
}

QDateTime DateTimeToQDateTime(TDateTime value)
{
    // Rejects non-finite and far-off values before decoding, since Split would turn them into day
    // zero. The year check below catches values close to these bounds.
    if (!std::isfinite(value.Value) || value.Value <= -693594.0 || value.Value >= 2958466.0)
        return QDateTime();
    int y, mo, d, h, mi, s, ms;
    DecodeDateTime(value, y, mo, d, h, mi, s, ms);
    if (y < 1 || y > 9999)
        return QDateTime();
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::LocalTime);
}

QString FormatDateTime(const QString& format, TDateTime value)
{
    int y, mo, d, h, mi, s, ms;
    DecodeDateTime(value, y, mo, d, h, mi, s, ms);
    QString out;
    out.reserve(format.size() + 8);
    // Tracks whether the last letter run was h or hh, so "hh:mm" prints minutes. Punctuation and
    // quoted text leave it unchanged.
    bool afterHour = false;
    const auto count = [&](qsizetype i, QChar c) {
        qsizetype n = 0;
        while (i + n < format.size() && format[i + n].toLower() == c)
            ++n;
        return n;
    };
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format[i].toLower();
        const qsizetype n = count(i, c);
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // A quote ends at the next quote of the same kind. An unclosed quote copies the rest
            // of the pattern.
            const qsizetype end = format.indexOf(format[i], i + 1);
            const qsizetype stop = end < 0 ? format.size() : end;
            out += format.mid(i + 1, stop - i - 1);
            i = stop + 1;
            continue;
        }
        switch (c.unicode()) {
        case 'y':
            // One or two y print two digits ("y" for 2020 gives "20"); three or more print four.
            out += n <= 2 ? Pad(y % 100, 2) : Pad(y, 4);
            break;
        case 'm':
            if (afterHour)
                out += n >= 2 ? Pad(mi, 2) : QString::number(mi);
            else
                out += n >= 2 ? Pad(mo, 2) : QString::number(mo);
            break;
        case 'd':
            out += n >= 2 ? Pad(d, 2) : QString::number(d);
            break;
        case 'h':
            out += n >= 2 ? Pad(h, 2) : QString::number(h);
            break;
        case 'n':
            out += n >= 2 ? Pad(mi, 2) : QString::number(mi);
            break;
        case 's':
            out += n >= 2 ? Pad(s, 2) : QString::number(s);
            break;
        case 'z':
            out += n >= 3 ? Pad(ms, 3) : QString::number(ms);
            break;
        case 'c':
            out += DateTimeToStr(value);
            break;
        default:
            // Any other run, such as ':' or '.', is copied as it stands.
            out += format.mid(i, n);
            break;
        }
        if (c.isLetter())
            afterHour = c == QLatin1Char('h');
        i += n;
    }
    return out;
}

QString DateTimeToStr(TDateTime value)
{
    const QString date = FormatDateTime(QStringLiteral("dd.mm.yyyy"), value);
    int64_t days, ms;
    Split(value, days, ms);
    // ms is the rounded time of day, so values that round to midnight print the date alone. The
    // 'c' pattern relies on this.
    if (ms == 0)
        return date;
    return date + QLatin1Char(' ') + FormatDateTime(QStringLiteral("hh:nn:ss"), value);
}
