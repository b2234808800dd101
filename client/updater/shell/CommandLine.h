#pragma once
// What the command line asks of the program besides a run: its usage or its
// version. Both are answered before anything else (no display, settings,
// log or lock).
#include <QString>
#include <QStringList>

enum class TCommandLineRequest { Run, Usage, Version };

// "--help" or "/?" anywhere: Usage; otherwise "--version": Version.
TCommandLineRequest CommandLineRequest(const QStringList& AParams);
// Every switch, one line each, and the exit statuses.
QString UsageText();
// The program's name and version from its embedded version note.
QString VersionText();
