#include "http/HttpParams.h"

#include "http/IsoDateTime.h"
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

// Days since 1899-12-30 with the time of day as fraction.
double ToDateTimeValue(const QVariant& v)
{
    static const QDate Epoch(1899, 12, 30);
    QDate date;
    QTime time(0, 0);
    switch (v.metaType().id()) {
    case QMetaType::QDateTime: date = v.toDateTime().date(); time = v.toDateTime().time(); break;
    case QMetaType::QDate: date = v.toDate(); break;
    default: date = Epoch; time = v.toTime(); break;
    }
    return double(Epoch.daysTo(date)) + double(time.msecsSinceStartOfDay()) / 86400000.0;
}

}  // namespace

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
