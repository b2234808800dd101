/*
 * Keeps the parameter list in one mutex-guarded global, so every lookup reads the list that
 * SetParamList last stored; names are matched without regard to case.
 */
#include "common/ParamStr.h"

#include <mutex>

namespace {
std::mutex gMutex;
QStringList gParams;

// The text before the first colon, or the whole parameter when it has none.
QString NamePart(const QString& param)
{
    const qsizetype colon = param.indexOf(QLatin1Char(':'));
    return colon < 0 ? param : param.left(colon);
}

bool NeedsQuotes(const QString& param)
{
    // Blanks, quotes and control characters would split or break the joined line when it is read
    // back.
    for (QChar c : param)
        if (c == u' ' || c == u'"' || c.unicode() < 32)
            return true;
    return false;
}
} // namespace

void SetParamList(const QStringList& params)
{
    std::lock_guard lock(gMutex);
    gParams = params;
}

QStringList ParamList()
{
    std::lock_guard lock(gMutex);
    return gParams;
}

// Matches the whole parameter or its name part, so "log:x.txt" answers both "LOG" and "log:x.txt".
bool HasParam(const QString& name)
{
    std::lock_guard lock(gMutex);
    for (const QString& p : gParams)
        if (p.compare(name, Qt::CaseInsensitive) == 0 || NamePart(p).compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString GetParamValue(const QString& name, const QString& defaultValue)
{
    if (!HasParam(name))
        return defaultValue;
    std::lock_guard lock(gMutex);
    for (const QString& p : gParams) {
        // The value is everything after the first colon; a matching parameter without a colon
        // yields an empty text, not the default.
        if (NamePart(p).compare(name, Qt::CaseInsensitive) == 0) {
            const qsizetype colon = p.indexOf(QLatin1Char(':'));
            return colon < 0 ? QString() : p.mid(colon + 1);
        }
    }
    return QString();
}

void DeleteParam(const QString& name)
{
    std::lock_guard lock(gMutex);
    for (qsizetype i = 0; i < gParams.size(); ++i)
        if (gParams[i].compare(name, Qt::CaseInsensitive) == 0) {
            gParams.removeAt(i);
            return;
        }
}

QString GetParamsLine()
{
    std::lock_guard lock(gMutex);
    QStringList parts;
    // Quotes inside are doubled: a parameter holding a blank and a quote, such as a "b, becomes "a
    // ""b".
    for (const QString& p : gParams) {
        if (NeedsQuotes(p))
            parts << QLatin1Char('"') + QString(p).replace(QLatin1String("\""), QLatin1String("\"\"")) +
                         QLatin1Char('"');
        else
            parts << p;
    }
    return parts.join(QLatin1Char(' '));
}
