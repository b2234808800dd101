/*
 * Reads server settings from an INI section or, when no file is given, from the client parameters
 * by key alone, and turns them into on/off options and millisecond time limits.
 */
#include "server_client/ServerConfig.h"

#include "common/ClientIniParams.h"
#include "common/IniFile.h"
#include "common/Log.h"
#include "platform/Exceptions.h"

#include <algorithm>
#include <climits>
#include <cmath>

QString ServerConfigValue(const TMemIniFile* AIniFile, const QString& ASection, const QString& AKey)
{
    return AIniFile ? AIniFile->ReadString(ASection, AKey) : GetClientParam(AKey);
}

bool ServerConfigOption(const TMemIniFile* AIniFile, const QString& ASection, const QString& AKey)
{
    const QString value = ServerConfigValue(AIniFile, ASection, AKey);
    // Example: "" or "true" gives true; "1" or "yes" gives false.
    return value.isEmpty() || value.toUpper() == QLatin1String("TRUE");
}

int ParseLimitMs(const QString& ASection, const QString& AKey, const QString& AValue, int ADefaultMs)
{
    const QString text = AValue.trimmed();
    if (text.isEmpty())
        return ADefaultMs;
    bool ok = false;
    const double seconds = text.toDouble(&ok);
    // NaN, infinities and negatives are rejected, with the key, the section and the raw value in
    // the message.
    if (!ok || !std::isfinite(seconds) || seconds < 0)
        throw EConvertError(
            QStringLiteral("Неверное значение параметра %1 (раздел %2): \"%3\". Ожидается число секунд.")
                .arg(AKey, ASection, AValue));
    // Seconds are rounded up to whole milliseconds and capped at INT_MAX: "0.0004" gives 1, "30"
    // gives 30000, and a huge value gives INT_MAX instead of overflowing.
    return int(std::min(std::ceil(seconds * 1000.0), double(INT_MAX)));
}

int ServerConfigLimitMs(const TMemIniFile* AIniFile, const QString& ASection, const QString& AKey, int ADefaultMs)
{
    return ParseLimitMs(ASection, AKey, ServerConfigValue(AIniFile, ASection, AKey), ADefaultMs);
}

void ServerLog(const QString& AText)
{
    WriteLog(AText);
}
