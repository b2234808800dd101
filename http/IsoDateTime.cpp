#include "http/IsoDateTime.h"

#include <QDate>
#include <cmath>

namespace {

constexpr qint64 MsPerDay = 86400000;

QString Pad(qint64 v, int width)
{
    return QStringLiteral("%1").arg(v, width, 10, QLatin1Char('0'));
}

}  // namespace

QString FormatISODateTime(double AValue)
{
    static const QDate Epoch(1899, 12, 30);
    const double days = std::trunc(AValue);
    const double fraction = AValue - days;
    const bool hasDate = days > 0;
    const bool hasTime = fraction > 0;

    // Round to whole milliseconds; a fraction that rounds up to a full day
    // carries into the date.
    qint64 wholeDays = qint64(days);
    qint64 ms = std::llround(std::fabs(fraction) * MsPerDay);
    if (ms >= MsPerDay) {
        ms -= MsPerDay;
        wholeDays += AValue < 0 ? -1 : 1;
    }
    const QDate date = Epoch.addDays(wholeDays);
    const QString dateText = Pad(date.year(), 4) + u'-' + Pad(date.month(), 2) + u'-' + Pad(date.day(), 2);
    const QString timeText = Pad(ms / 3600000, 2) + u':' + Pad(ms / 60000 % 60, 2) + u':' + Pad(ms / 1000 % 60, 2);

    if (!hasDate && !hasTime) {
        // The general format: short date, then the long time unless midnight.
        QString text = Pad(date.day(), 2) + u'.' + Pad(date.month(), 2) + u'.' + Pad(date.year(), 4);
        if (ms != 0)
            text += u' ' + timeText;
        return text;
    }
    QString result;
    if (hasDate)
        result = dateText;
    if (hasTime) {
        if (!result.isEmpty())
            result += u'T';
        result += timeText + u'.' + Pad(ms % 1000, 3);
    }
    return result;
}
