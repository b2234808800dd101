/*
 * Resolves the configuration file path once, from "/INI" when it is given, and hands that same
 * path to the engines.
 */
#include "client/updater/src/ClientConfigFile.h"

#include "common/ClientIniParams.h"
#include "common/ParamStr.h"

#include <optional>

void SetEngineIniFileName(const QString& AName);  // Controller.cpp

void InitConfigFileName()
{
    // Stays empty without "/INI", so InitIniFileName falls back to its default.
    std::optional<QString> value;
    if (HasParam(QStringLiteral("/INI")))
        value = GetParamValue(QStringLiteral("/INI"));
    InitIniFileName(value);
    SetEngineIniFileName(IniFileName());
}

QString ConfigFileName()
{
    return IniFileName();
}

QString ConfigParam(const QString& AName)
{
    return GetClientParam(AName);
}
