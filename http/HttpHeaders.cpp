/*
 * Each lookup splits a stored line at its first colon when asked. IndexOfName scans in order, so
 * Values returns only the first line of a repeated name.
 */
#include "http/HttpHeaders.h"

int TfxHttpHeaders::IndexOfName(const QString& name) const
{
    for (int i = 0; i < FLines.size(); ++i)
        if (Name(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString TfxHttpHeaders::Name(int i) const
{
    const QString& line = FLines[i];
    const int colon = line.indexOf(u':');
    // A line without a colon is all name, with an empty value.
    return colon < 0 ? line : line.left(colon);
}

QString TfxHttpHeaders::ValueFromIndex(int i) const
{
    const QString& line = FLines[i];
    const int colon = line.indexOf(u':');
    return colon < 0 ? QString() : line.mid(colon + 1);
}

QString TfxHttpHeaders::Values(const QString& name) const
{
    const int i = IndexOfName(name);
    return i < 0 ? QString() : ValueFromIndex(i);
}
