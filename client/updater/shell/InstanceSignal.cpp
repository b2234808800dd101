#include "client/updater/shell/InstanceSignal.h"

#include "client/updater/shell/ClientStart.h"
#include "client/updater/engine/SessionEnd.h"
#include "common/CatchAtEdge.h"
#include "common/FileVersionInfo.h"
#include "common/Log.h"
#include "server_client/NServerErrorHandlers.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace {

// How long the main thread has to end by itself after the signal.
constexpr auto GraceTime = std::chrono::milliseconds(1500);

int SignalPipe[2] = {-1, -1};
int GuardPipe[2] = {-1, -1};
QLocalServer* Server = nullptr;
QSocketNotifier* Notifier = nullptr;
std::thread Guard;
std::atomic<bool> GuardStop{false};
std::atomic<bool> EndLogged{false};
std::atomic<int> EndExitCode{0};

void OnSignal(int)
{
    const int saved = errno;
    RequestSessionEnd();
    const char c = 1;
    [[maybe_unused]] ssize_t n = ::write(SignalPipe[1], &c, 1);
    n = ::write(GuardPipe[1], &c, 1);
    errno = saved;
}

// Waits up to AMs for a byte on the guard pipe; true when one came.
bool WaitGuardPipe(int AMs)
{
    pollfd p{GuardPipe[0], POLLIN, 0};
    if (::poll(&p, 1, AMs) <= 0)
        return false;
    char buf[16];
    while (::read(GuardPipe[0], buf, sizeof buf) > 0) {}
    return true;
}

// The guard: ends a process whose main thread is held up after the signal.
void GuardMain()
{
    while (!GuardStop.load() && !SessionEndSignalled())
        WaitGuardPipe(-1);
    const auto deadline = std::chrono::steady_clock::now() + GraceTime;
    while (!GuardStop.load() && std::chrono::steady_clock::now() < deadline)
        WaitGuardPipe(20);
    // A commit or recovery that has begun is finished first.
    while (!GuardStop.load() && SessionEndDeferred())
        WaitGuardPipe(20);
    if (GuardStop.load())
        return;
    LogSessionEnd();
    ::_exit(EndExitCode.load());
}

void RaiseMainWindow()
{
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() && !w->isMinimized())
            continue;
        if (w->isMinimized())
            w->showNormal();
        w->raise();
        w->activateWindow();
    }
}

// On the main thread: every window and message box closes and every event
// loop ends; the code behind them sees SessionEndRequested.
void EndSession()
{
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QDialog*>(w); dialog && dialog->isVisible())
                dialog->reject();
        QApplication::closeAllWindows();
    }
    QCoreApplication::exit(0);
}

// The server has dropped the session and no re-login is offered: the program
// ends as the session's end ends it (no message, no settings window, no
// client), also before its event loop runs.
void EndProgramForLostSession()
{
    WriteLog(QStringLiteral("The server has closed the session: the updater ends"));
    RequestProgramEnd();
    EndSession();
}

} // namespace

QString InstanceSocketName(const QString& AInstanceName)
{
    QString name = AInstanceName;
    for (QChar& c : name)
        if (!c.isLetterOrNumber() && c != QLatin1Char('_') && c != QLatin1Char('-'))
            c = QLatin1Char('_');
    return name;
}

void InstallSessionEndHandler()
{
    SetCloseApplicationProc(EndProgramForLostSession);
    if (SignalPipe[0] >= 0 || !QCoreApplication::instance())
        return;
    if (::pipe2(SignalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    if (::pipe2(GuardPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        ::close(SignalPipe[0]);
        ::close(SignalPipe[1]);
        SignalPipe[0] = SignalPipe[1] = -1;
        return;
    }
    Notifier = new QSocketNotifier(SignalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(Notifier, &QSocketNotifier::activated, [] {
        char buf[16];
        while (::read(SignalPipe[0], buf, sizeof buf) > 0) {}
        CatchAtEdge(EndSession);
    });
    GuardStop.store(false);
    Guard = std::thread(GuardMain);
    struct sigaction sa = {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
}

void InstallShutdownHook(const QString& AInstanceName)
{
    InstallSessionEndHandler();
    if (Server || !QCoreApplication::instance())
        return;
    Server = new QLocalServer(QCoreApplication::instance());
    const QString name = InstanceSocketName(AInstanceName);
    QLocalServer::removeServer(name); // a socket file left by a crashed run
    if (Server->listen(name)) {
        QObject::connect(Server, &QLocalServer::newConnection, [] {
            CatchAtEdge([] {
                while (QLocalSocket* s = Server->nextPendingConnection()) {
                    RaiseMainWindow();
                    s->disconnectFromServer();
                    s->deleteLater();
                }
            });
        });
    }
}

void RemoveShutdownHook()
{
    SetCloseApplicationProc(nullptr);
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGHUP, SIG_DFL);
    if (Guard.joinable()) {
        GuardStop.store(true);
        const char c = 1;
        [[maybe_unused]] const ssize_t n = ::write(GuardPipe[1], &c, 1);
        Guard.join();
    }
    delete Notifier;
    Notifier = nullptr;
    delete Server;
    Server = nullptr;
    for (int* pipe : {SignalPipe, GuardPipe})
        for (int i = 0; i < 2; ++i) {
            if (pipe[i] >= 0)
                ::close(pipe[i]);
            pipe[i] = -1;
        }
}

void SetSessionEndExitCode(int ACode)
{
    EndExitCode.store(ACode);
}

void LogSessionEnd()
{
    if (!SessionEndSignalled() || EndLogged.exchange(true))
        return;
    WriteLog(QStringLiteral("System shutdown signal received."));
    WriteLog(AppName + QStringLiteral(" Client ") + TFileVersionInfo::GetExeVerStr(true) +
             QStringLiteral(" successfully quitted."));
}

bool SignalInstance(const QString& AInstanceName)
{
    QLocalSocket socket;
    socket.connectToServer(InstanceSocketName(AInstanceName));
    const bool ok = socket.waitForConnected(1000);
    socket.disconnectFromServer();
    return ok;
}
