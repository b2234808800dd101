/*
 * Chooses the format from the value's parts: 1.5 gives date, "T" and time, 0.25 only the time, and
 * a value with neither part above zero gives DateTimeToStr's general text.
 */
#include "http/FormatISODateTime.h"

#include <cmath>

QString FormatISODateTime(TDateTime AValue)
{
    const double days = std::trunc(AValue.Value);
    QString format;
    if (days > 0)
        format = QStringLiteral("yyyy-mm-dd");
    if (AValue.Value - days > 0) {
        if (!format.isEmpty())
            format += QStringLiteral("'T'");
        format += QStringLiteral("hh:nn:ss.zzz");
    }
    return format.isEmpty() ? DateTimeToStr(AValue) : FormatDateTime(format, AValue);
}
