/*
 * Keeps a local socket server and a signal pipe, both owned by the application object. A
 * connection to the socket raises the visible windows. SIGTERM or SIGHUP writes one byte to the
 * pipe, and the pipe's notifier then ends the session on the main thread. InstallShutdownHook sets
 * both up once; RemoveShutdownHook restores the default signal actions and closes both.
 */
#include "client/updater/src/InstanceSignal.h"

#include "client/updater/src/ClientStart.h"
#include "common/FileVersionInfo.h"
#include "common/Log.h"

#include <QCoreApplication>
#include <QApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <QWidget>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Index 0 is the read end, watched by the notifier; index 1 is the write end, used by the signal
// handler.
int SignalPipe[2] = {-1, -1};
QLocalServer* Server = nullptr;
QSocketNotifier* Notifier = nullptr;
// Set by EndSession and never cleared in this file.
bool Ending = false;

void OnSignal(int)
{
    const char c = 1;
    // The handler does nothing but write one byte, which is allowed in a signal handler. If the
    // nonblocking pipe is full the byte is dropped, but the unread bytes still wake the notifier.
    [[maybe_unused]] const ssize_t n = ::write(SignalPipe[1], &c, 1);
}

void RaiseMainWindow()
{
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        // Hidden windows are skipped; a minimized window is restored before it is raised.
        if (!w->isVisible() && !w->isMinimized())
            continue;
        if (w->isMinimized())
            w->showNormal();
        w->raise();
        w->activateWindow();
    }
}

void EndSession()
{
    Ending = true;
    WriteLog(QStringLiteral("System shutdown signal received."));
    WriteLog(AppName + QStringLiteral(" Client ") + TFileVersionInfo::GetExeVerStr(true) +
             QStringLiteral(" successfully quitted."));
    QCoreApplication::quit();
}

} // namespace

bool SessionEnding()
{
    return Ending;
}

QString InstanceSocketName(const QString& AInstanceName)
{
    QString name = AInstanceName;
    // Every character other than a letter, a digit, "_" or "-" becomes "_", so "Client 1/A" gives
    // "Client_1_A".
    for (QChar& c : name)
        if (!c.isLetterOrNumber() && c != QLatin1Char('_') && c != QLatin1Char('-'))
            c = QLatin1Char('_');
    return name;
}

void InstallShutdownHook(const QString& AInstanceName)
{
    // Installs at most once, and only when an application object exists to own the server and the
    // notifier.
    if (Server || !QCoreApplication::instance())
        return;
    Server = new QLocalServer(QCoreApplication::instance());
    const QString name = InstanceSocketName(AInstanceName);
    QLocalServer::removeServer(name);  // a socket file left by a crashed run
    // If listening fails, no other program can signal this instance, but the signal hook below is
    // still set up.
    if (Server->listen(name)) {
        QObject::connect(Server, &QLocalServer::newConnection, [] {
            while (QLocalSocket* s = Server->nextPendingConnection()) {
                RaiseMainWindow();
                s->disconnectFromServer();
                s->deleteLater();
            }
        });
    }
    if (::pipe2(SignalPipe, O_CLOEXEC | O_NONBLOCK) == 0) {
        Notifier = new QSocketNotifier(SignalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
        QObject::connect(Notifier, &QSocketNotifier::activated, [] {
            char buf[16];
            // Drains every pending byte, so several signals that arrive before the loop runs cause
            // a single EndSession per wakeup.
            while (::read(SignalPipe[0], buf, sizeof buf) > 0) {
            }
            EndSession();
        });
        struct sigaction sa = {};
        sa.sa_handler = OnSignal;
        sigemptyset(&sa.sa_mask);
        // SA_RESTART lets system calls interrupted by the signal resume instead of failing with
        // EINTR.
        sa.sa_flags = SA_RESTART;
        sigaction(SIGTERM, &sa, nullptr);
        sigaction(SIGHUP, &sa, nullptr);
    }
}

void RemoveShutdownHook()
{
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGHUP, SIG_DFL);
    delete Notifier;
    Notifier = nullptr;
    delete Server;
    Server = nullptr;
    // Each end is closed once and then set to -1, so a second call closes nothing.
    for (int& fd : SignalPipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

bool SignalInstance(const QString& AInstanceName)
{
    QLocalSocket socket;
    socket.connectToServer(InstanceSocketName(AInstanceName));
    // Waits up to one second; the result is false when nothing listens or the connection does not
    // come in time.
    const bool ok = socket.waitForConnected(1000);
    socket.disconnectFromServer();
    return ok;
}
