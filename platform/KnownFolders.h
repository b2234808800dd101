#pragma once
// Folders the programs know by role rather than by path.

#include <QString>

// $XDG_DATA_HOME, or ~/.local/share: the user's application data.
QString UserDataFolder();
// $XDG_CONFIG_HOME, or ~/.config.
QString UserConfigFolder();
// A private folder (mode 0700) made once per process under $TMPDIR or /tmp
// and removed with its content when the process ends normally.
QString UserTempFolder();
// The running program's file and its folder (no trailing slash), as they
// were when first asked for.
QString ProgramFile();
QString ProgramFolder();
// The file of the loaded module (program or shared library) that holds address.
QString ModuleFileOf(const void* address);
