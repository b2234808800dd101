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
// True once the end of the session was taken. It may come while no message
// loop runs (a server request serves events while it waits), where ending
// the loop does nothing: whoever starts a loop afterwards asks first.
bool SessionEnding();
