#include "server_client/ServerConfig.h"

#include "common/ClientIniParams.h"
#include "common/IniFile.h"
#include "common/Log.h"

QString ServerConfigValue(const TMemIniFile* AIniFile, const QString& ASection, const QString& AKey)
{
    return AIniFile ? AIniFile->ReadString(ASection, AKey) : GetClientParam(AKey);
}

bool ServerConfigOption(const TMemIniFile* AIniFile, const QString& ASection, const QString& AKey)
{
    const QString value = ServerConfigValue(AIniFile, ASection, AKey);
    return value.isEmpty() || value.toUpper() == QLatin1String("TRUE");
}

void ServerLog(const QString& AText)
{
    WriteLog(AText);
}
