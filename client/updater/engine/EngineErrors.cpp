/*
 * Builds EUpdateFileError objects, logs each through LogException and then throws it; the second
 * form appends the system's text for an error number.
 */
#include "client/updater/engine/EngineErrors.h"

#include "common/ENError.h"
#include "common/Log.h"

#include <cstring>

void RaiseLoggedError(const QString& AText)
{
    EUpdateFileError e(AText, -1);
    LogException(e);
    throw e;
}

void RaiseLoggedError(const QString& AText, int AError)
{
    const QString reason = SystemErrorText(AError);
    // The reason belongs to the text the user reads.
    const QString text = AText + QStringLiteral(" (") + reason + QLatin1Char(')');
    EUpdateFileError e(text, text, QString(), -1);
    e.SetParams(reason);
    LogException(e);
    throw e;
}

QString SystemErrorText(int AError)
{
    // strerror returns text in the local 8-bit encoding, hence fromLocal8Bit.
    return QString::fromLocal8Bit(std::strerror(AError));
}
