/*
 * Converts path texts to the backslash form.
 */
#include "common/Paths.h"

QString AddTrailingBackslash(const QString& path)
{
    if (path.isEmpty() || path.endsWith(QLatin1Char('\\')))
        return path;
    return path + QLatin1Char('\\');
}

QString NormalizePath(const QString& path)
{
    const QChar bs = QLatin1Char('\\');
    QString slashed = path;
    slashed.replace(QLatin1Char('/'), bs);
    QString out;
    out.reserve(slashed.size());
    // Example: "a//b/" becomes "a\\b\" and then "a\b"; "\\\\srv" keeps both leading backslashes
    // because index 0 never pairs.
    for (qsizetype i = 0; i < slashed.size(); ++i) {
        out += slashed[i];
        if (i >= 1 && slashed[i] == bs && i + 1 < slashed.size() && slashed[i + 1] == bs)
            ++i; // the pair "\\" becomes one "\"
    }
    while (out.size() > 1 && out.endsWith(bs))
        out.chop(1);
    return out;
}
