/*
 * Starts the Python application server emulator as a child process for a test, and holds the
 * process helpers the testkit shares. Spawn starts a program with its stdout on a pipe. ReadUntil
 * and ReadPortLine read that pipe against a deadline, and WaitFor polls waitpid until the child
 * ends. The constructor passes port 0 and learns the real port from the emulator's first output
 * line. Stop, which the destructor also runs, sends SIGTERM, escalates to SIGKILL and closes the
 * pipe.
 */
#include "tools/testkit/AppServerProcess.h"
#include "tools/testkit/ChildProcess.h"
#include "tools/testkit/TestEnvironment.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace testkit {

std::runtime_error Failure(const QString& text)
{
    return std::runtime_error(text.toStdString());
}

// Spawns argv with stdout on a pipe; returns the pid and the read end.
pid_t Spawn(const QStringList& arguments, int& readEnd)
{
    int fds[2];
    // O_CLOEXEC keeps both pipe ends out of other children; the dup2 below still gives this child
    // the write end as descriptor 1, without that flag.
    if (pipe2(fds, O_CLOEXEC) != 0)
        throw Failure(QStringLiteral("pipe: %1").arg(QString::fromLocal8Bit(strerror(errno))));
    std::vector<QByteArray> storage;
    for (const QString& a : arguments)
        storage.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& a : storage)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    pid_t pid = -1;
    // posix_spawn takes argv[0] as a path and does not search PATH, so it must be a full path.
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops its write end so that reads see end of file once the child closes stdout.
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        throw Failure(
            QStringLiteral("cannot start %1: %2").arg(arguments.first(), QString::fromLocal8Bit(strerror(rc))));
    }
    readEnd = fds[0];
    return pid;
}

// Reads until `done` says the data is complete, end of file or the deadline.
QByteArray ReadUntil(int fd, int timeoutMs, bool (*done)(const QByteArray&))
{
    QByteArray data;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done(data)) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            break;
        pollfd p{fd, POLLIN, 0};
        const int r = poll(&p, 1, static_cast<int>(left));
        // A signal that interrupts poll or read retries with the time left; any other error, a
        // timeout or end of file ends the loop with what was read so far.
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        char buffer[4096];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        data.append(buffer, n);
    }
    return data;
}

quint16 ReadPortLine(int fd, int timeoutMs, QByteArray& firstLine)
{
    // With "PORT 4711\nready\n" read, the lambda stops at the newline, firstLine becomes "PORT
    // 4711" and 4711 is returned; text like "PORT x" leaves ok false and gives 0.
    const QByteArray first = ReadUntil(fd, timeoutMs, [](const QByteArray& d) { return d.contains('\n'); });
    firstLine = first.left(first.indexOf('\n')).trimmed();
    bool ok = false;
    quint16 port = 0;
    if (firstLine.startsWith("PORT "))
        port = static_cast<quint16>(firstLine.mid(5).toUInt(&ok));
    return ok ? port : 0;
}

// Waits for the child to end; returns its exit status, or -2 when it still runs.
int WaitFor(pid_t pid, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int status = 0;
        // WNOHANG makes waitpid return 0 while the child runs, so the loop polls every 10 ms until
        // the deadline.
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (r < 0 && errno != EINTR)
            return -1;
        if (std::chrono::steady_clock::now() >= deadline)
            return -2;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

} // namespace testkit

using namespace testkit;

QString AppServerProcess::ScriptPath(const QString& name)
{
    return QDir(SourceDir()).filePath(QStringLiteral("tools/appserver/") + name);
}

QString AppServerProcess::Python()
{
    return QStringLiteral(OST_PYTHON3_EXECUTABLE);
}

QByteArray AppServerProcess::RunScript(const QString& name, const QStringList& arguments)
{
    int out = -1;
    const pid_t pid = Spawn(QStringList{Python(), ScriptPath(name)} + arguments, out);
    // The predicate never reports completion, so reading goes on until the script closes stdout or
    // two minutes pass.
    const QByteArray data = ReadUntil(out, 120000, [](const QByteArray&) { return false; });
    close(out);
    // A status of -2 means the script still runs after five seconds; it is killed and reaped, and
    // the -2 status then makes the call throw.
    int status = WaitFor(pid, 5000);
    if (status == -2) {
        kill(pid, SIGKILL);
        WaitFor(pid, 5000);
    }
    if (status != 0)
        throw Failure(QStringLiteral("%1 failed (status %2)").arg(name).arg(status));
    return data;
}

QString AppServerProcess::PasswordDigest(const QString& password)
{
    return QString::fromUtf8(
        RunScript(QStringLiteral("appserver.py"), {QStringLiteral("--digest"), password}).trimmed());
}

AppServerProcess::AppServerProcess(const AppServerOptions& options)
{
    QStringList arguments{Python(), ScriptPath(), QStringLiteral("--port"), QStringLiteral("0"),
                          QStringLiteral("--exit-with-parent")};
    const auto add = [&](const char* option, const QString& value) {
        if (!value.isEmpty())
            arguments << QString::fromLatin1(option) << value;
    };
    add("--root", options.root);
    add("--users", options.users);
    add("--scenario", options.scenario);
    add("--data", options.data);
    arguments << options.extraArguments;

    FPid = Spawn(arguments, FStdout);
    QByteArray line;
    FPort = ReadPortLine(FStdout, options.startTimeoutMs, line);
    // Stop reaps the child and closes the pipe here, because a constructor that throws never
    // reaches the destructor.
    if (FPort == 0) {
        Stop();
        throw Failure(QStringLiteral("application server emulator did not start (first line: \"%1\")")
                          .arg(QString::fromUtf8(line)));
    }
}

AppServerProcess::~AppServerProcess()
{
    Stop();
}

QString AppServerProcess::Url() const
{
    return QStringLiteral("http://127.0.0.1:%1/").arg(FPort);
}

bool AppServerProcess::IsRunning() const
{
    // waitpid returns 0 only while the child runs; once it has ended, this call reaps it, so later
    // calls fail and IsRunning stays false.
    return FPid > 0 && waitpid(FPid, nullptr, WNOHANG) == 0;
}

int AppServerProcess::Stop()
{
    if (FPid > 0) {
        kill(FPid, SIGTERM);
        // FExitStatus keeps the last result, so a second Stop returns it again without signalling
        // anything.
        FExitStatus = WaitFor(FPid, 10000);
        if (FExitStatus == -2) {
            kill(FPid, SIGKILL);
            WaitFor(FPid, 10000);
            FExitStatus = -1;
        }
        FPid = -1;
    }
    if (FStdout >= 0) {
        close(FStdout);
        FStdout = -1;
    }
    return FExitStatus;
}
