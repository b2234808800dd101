#pragma once
// Start-up of the update program: configuration file, component libraries,
// the versioned registry root with the carry-over from the previous client
// versions, instance name and the fixed formats. Also the single-instance
// lock of the updater itself.
#include <QString>

inline const QString AppName = QStringLiteral("ClientUpdater");
inline const QString UpdaterMutexName = QStringLiteral("Ostrel Soft Mutex: updater");

extern QString ParamPrefix;
extern QString RegName;
extern QString InstanceName;

// B empty: A; A empty: B; otherwise A + "_" + B.
QString JoinSuffix(const QString& A, const QString& B);

void ClientStart(const QString& AClientPath);
bool IsUpdaterExe();
void RegisterComLibraries();
void InitRegistryRoot(const QString& AClientPath);
QString GetInstanceName();
// True when the client holds its instance mutex (never with "/INSTANCE").
bool IsOtherInstanceRunning();

bool AcquireUpdaterMutex();
void ReleaseUpdaterMutex();
