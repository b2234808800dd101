#pragma once
// Where the session and its connections read their settings: a section of a
// configuration object, or the client configuration's flat list without one.

#include <QString>

class TMemIniFile;

QString ServerConfigValue(const TMemIniFile* AIniFile, const QString& ASection, const QString& AKey);

// An option that is on when empty and otherwise only for "TRUE" (any case).
bool ServerConfigOption(const TMemIniFile* AIniFile, const QString& ASection, const QString& AKey);

// A time limit written in seconds ("30", "0.5") under AKey of ASection, in
// milliseconds: empty gives ADefaultMs, 0 means no limit. Anything else
// raises EConvertError naming the key, the section and the value.
int ServerConfigLimitMs(const TMemIniFile* AIniFile, const QString& ASection, const QString& AKey, int ADefaultMs);
int ParseLimitMs(const QString& ASection, const QString& AKey, const QString& AValue, int ADefaultMs);

// A line of the program's log file.
void ServerLog(const QString& AText);
