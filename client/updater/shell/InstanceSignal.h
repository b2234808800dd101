#pragma once
// The instance signal and the end of the session. Another program raises the
// updater's window by connecting to a local socket named after the instance.
// SIGTERM and SIGHUP (the session ending) are taken on the main thread: open
// windows and message boxes are closed, the event loops end, the update gives
// up at its next safe point (a commit that has begun is finished first) and
// the program ends. Should the main thread be held up (a server that does not
// answer), a guard thread ends the process two seconds after the signal,
// once no commit or recovery is running: until the commit begins, the
// installation on disk is the old one.
#include <QString>

// Takes SIGTERM and SIGHUP from now on; the first thing the program does.
// It also installs the server client's close-application procedure: when the
// server drops the session (error 8), the program ends the same way, without
// the session's log lines.
void InstallSessionEndHandler();
void InstallShutdownHook(const QString& AInstanceName);
void RemoveShutdownHook();
// When the session is ending: logs "System shutdown signal received." and
// "<AppName> Client <version> successfully quitted." (once per process).
void LogSessionEnd();
// The exit code with which the guard thread ends the process (default 0).
void SetSessionEndExitCode(int ACode);
// The local socket name for an instance name.
QString InstanceSocketName(const QString& AInstanceName);
// Asks the updater of that instance to come to the front; false when none listens.
bool SignalInstance(const QString& AInstanceName);
