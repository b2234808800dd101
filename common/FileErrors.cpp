/*
 * Builds the file-open and file-read error texts, with the file name in quotes, and raises them as
 * EFOpenError or EInOutError.
 */
#include "common/FileErrors.h"

#include "platform/Exceptions.h"

void RaiseFOpenError(const QString& fileName, const QString& reason)
{
    throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, reason));
}

void RaiseReadError(const QString& fileName, const QString& reason)
{
    throw EInOutError(QStringLiteral("Cannot read file \"%1\". %2").arg(fileName, reason));
}
