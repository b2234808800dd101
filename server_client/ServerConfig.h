#pragma once
// Where the session and its connections read their settings: a section of a
// configuration object, or the client configuration's flat list without one.

#include <QString>

class TMemIniFile;

QString ServerConfigValue(const TMemIniFile* AIniFile, const QString& ASection, const QString& AKey);

// An option that is on when empty and otherwise only for "TRUE" (any case).
bool ServerConfigOption(const TMemIniFile* AIniFile, const QString& ASection, const QString& AKey);

// A line of the program's log file.
void ServerLog(const QString& AText);
