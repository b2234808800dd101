#pragma once
// The instance signal and the end of the session. Another program raises the
// updater's window by connecting to a local socket named after the instance;
// SIGTERM and SIGHUP (the session ending) are taken on the main thread, logged
// and end the message loop.
#include <QString>

void InstallShutdownHook(const QString& AInstanceName);
void RemoveShutdownHook();
// The local socket name for an instance name.
QString InstanceSocketName(const QString& AInstanceName);
// Asks the updater of that instance to come to the front; false when none listens.
bool SignalInstance(const QString& AInstanceName);
