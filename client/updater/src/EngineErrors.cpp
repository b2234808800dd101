/*
 * Each error is built as an ENError, logged, and then thrown; the error-number form adds the
 * system's reason.
 */
#include "client/updater/src/EngineErrors.h"

#include "common/ENError.h"
#include "common/Log.h"

#include <cstring>

void RaiseLoggedError(const QString& AText)
{
    ENError e(AText, -1);
    LogException(e);
    throw e;
}

void RaiseLoggedError(const QString& AText, int AError)
{
    const QString reason = SystemErrorText(AError);
    ENError e(AText + QStringLiteral(" (") + reason + QLatin1Char(')'), AText, QString(), -1);
    e.SetParams(reason);
    LogException(e);
    throw e;
}

QString SystemErrorText(int AError)
{
    // strerror's text is in the locale's encoding, so it is read with fromLocal8Bit.
    return QString::fromLocal8Bit(std::strerror(AError));
}
