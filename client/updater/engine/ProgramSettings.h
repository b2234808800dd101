#pragma once
// Program-wide settings of the updater that the engines read. Start-up fills
// them in; until then they hold their initial values.

#include <QString>

// File name of the client program in the program's folder.
inline const QString ClientExeName = QStringLiteral("Corvane");
// File name of the update program in the program's folder.
inline const QString UpdaterExeName = QStringLiteral("updater");
// The server-interface library that every installation (and share) holds.
inline const QString HostBridgeLibName = QStringLiteral("hostbridge.so");

// Set once the windows can be shown; the engines show their progress window
// only then.
extern bool GuiReady;
// Registry key of this client version's settings, ending with "\".
extern QString RegRoot;
