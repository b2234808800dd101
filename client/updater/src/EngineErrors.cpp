#include "client/updater/src/EngineErrors.h"

#include "common/ENError.h"
#include "common/Log.h"

void RaiseLoggedError(const QString& AText)
{
    ENError e(AText, -1);
    LogException(e);
    throw e;
}
