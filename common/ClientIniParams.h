#pragma once
// The client configuration file "Tav2Clnt.ini", shared with the client
// program and never written. Readers ask for a key by name through one flat,
// sorted list of name=value lines made of the sections COMMON, SERVER and
// the section named by ServerMode.

#include <QString>
#include <QStringList>
#include <optional>

inline const QString ClientIniName = QStringLiteral("Tav2Clnt.ini");

// The configuration file's full path; "Tav2Clnt.ini" until start-up sets it.
QString IniFileName();
void SetIniFileName(const QString& fileName);
// Start-up: the value of the "/INI" switch when it is given (even empty),
// else the program's folder and "Tav2Clnt.ini".
void InitIniFileName(const std::optional<QString>& iniSwitchValue);

// The value of the first line of the flat list whose name equals name
// (ignoring case); empty when there is none. The first call builds the list,
// once per process: a missing file raises EFOpenError to that caller and
// leaves the list empty for good.
//
// When the same name stands in two merged sections with different values, the
// line whose value sorts first (ignoring case) wins; identical lines are held
// once.
QString GetClientParam(const QString& name);

// The flat list as built (building it if needed).
QStringList ClientParamLines();
// Forgets the list so that the next query builds it again (tests only).
void ResetClientParams();
