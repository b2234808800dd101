/*
 * Keeps form parameters in a vector grown eight entries at a time, with FCount marking how many
 * are used, and renders them as form text. SetParam replaces by case-insensitive name, so Append
 * lets the added set override earlier values. GetURLStr URL-encodes plain values but writes date
 * and time values through FormatISODateTime without encoding.
 */
#include "http/HttpParams.h"

#include "http/FormatISODateTime.h"
#include "http/UrlEncode.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

namespace {

constexpr int GrowBy = 8;

bool IsDateTime(const QVariant& v)
{
    const int id = v.metaType().id();
    return id == QMetaType::QDateTime || id == QMetaType::QDate || id == QMetaType::QTime;
}

TDateTime ToDateTimeValue(const QVariant& v)
{
    switch (v.metaType().id()) {
    case QMetaType::QDateTime:
        return DateTimeFromQDateTime(v.toDateTime());
    case QMetaType::QDate:
        return DateTimeFromQDateTime(QDateTime(v.toDate(), QTime(0, 0)));
    default:
        // A QTime becomes the fraction of a day: 12:00 is 43,200,000 ms since midnight, which
        // gives 0.5.
        return double(v.toTime().msecsSinceStartOfDay()) / double(MSecsPerDay);
    }
}

} // namespace

QVariant HttpNull()
{
    return QVariant::fromValue(nullptr);
}

void TfxHttpParams::Clear()
{
    FParams.clear();
    FCount = 0;
}

void TfxHttpParams::SetParam(const QString& AName, const QVariant& AValue)
{
    for (int i = 0; i < FCount; ++i) {
        if (FParams[i].Name.compare(AName, Qt::CaseInsensitive) == 0) {
            FParams[i].Value = AValue;
            return;
        }
    }
    // When FCount reaches a multiple of eight (0, 8, 16) the vector gains eight slots; FCount, not
    // the vector's size, bounds every loop.
    if (FCount % GrowBy == 0)
        FParams.resize(FCount + GrowBy);
    FParams[FCount++] = TfxHttpParam{AName, AValue};
}

void TfxHttpParams::Append(const TfxHttpParams& AParams)
{
    for (int i = 0; i < AParams.FCount; ++i)
        SetParam(AParams.FParams[i].Name, AParams.FParams[i].Value);
}

QString TfxHttpParams::GetURLStr() const
{
    QString result;
    for (int i = 0; i < FCount; ++i) {
        const TfxHttpParam& p = FParams[i];
        if (!p.Name.isEmpty()) {
            if (!result.isEmpty())
                result += QLatin1Char('&');
            result += p.Name;
        }
        // A HttpNull value leaves the name standing alone; an unassigned QVariant still gets "="
        // followed by empty text.
        if (p.Value.metaType().id() == QMetaType::Nullptr)
            continue;
        result += QLatin1Char('=');
        if (IsDateTime(p.Value))
            result += FormatISODateTime(ToDateTimeValue(p.Value));
        else
            result += UrlEncode(p.Value.toString());
    }
    return result;
}
