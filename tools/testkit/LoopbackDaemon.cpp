/*
 * Runs an installed system daemon for a test on a free loopback port, and supplies RunProgram for
 * the testkit helpers. Start picks a port and builds the command line through the caller's
 * callback. It then forks the daemon with its output going to output.log and polls until the port
 * accepts connections, retrying with a new port when the log says the address was taken. Stop
 * signals the daemon, escalates to SIGKILL, then kills and reaps the helper processes it started.
 * This process adopts those helpers as a child subreaper.
 */
#include "tools/testkit/LoopbackDaemon.h"
#include "tools/testkit/ChildProcess.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace testkit {

QByteArray RunProgram(const QStringList& arguments)
{
    int out = -1;
    const pid_t pid = Spawn(arguments, out);
    // Output is read until the program closes stdout or a minute passes; then the program has ten
    // seconds to exit.
    const QByteArray data = ReadUntil(out, 60000, [](const QByteArray&) { return false; });
    close(out);
    int status = WaitFor(pid, 10000);
    if (status == -2) {
        kill(pid, SIGKILL);
        WaitFor(pid, 5000);
    }
    if (status != 0)
        throw std::runtime_error(
            QStringLiteral("%1 failed (status %2)").arg(arguments.join(u' ')).arg(status).toStdString());
    return data;
}

} // namespace testkit

namespace {

QString ProgramPath(const QString& AProgram)
{
    // The sbin directories are tried second, since PATH need not include them.
    QString path = QStandardPaths::findExecutable(AProgram);
    if (path.isEmpty())
        path = QStandardPaths::findExecutable(
            AProgram, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"), QStringLiteral("/usr/local/sbin")});
    return path;
}

bool Accepts(quint16 port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

// Starts argv with stdout and stderr appended to AOutput; the child gets
// SIGKILL when the thread that started it ends.
pid_t SpawnDaemon(const QStringList& arguments, const QString& AOutput)
{
    std::vector<QByteArray> storage;
    for (const QString& a : arguments)
        storage.push_back(QFile::encodeName(a));
    std::vector<char*> argv;
    for (QByteArray& a : storage)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const QByteArray output = QFile::encodeName(AOutput);
    // The parent pid is taken before fork so that the child can detect a parent that died before
    // prctl ran, in which case the death signal would never come.
    const pid_t parent = getpid();

    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error(std::string("fork: ") + strerror(errno));
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(127);
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(output.constData(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (in >= 0)
            dup2(in, STDIN_FILENO);
        if (out >= 0) {
            dup2(out, STDOUT_FILENO);
            dup2(out, STDERR_FILENO);
        }
        // execv does not search PATH, so argv[0] must be the full path Start gets from
        // ProgramPath; exit code 127 reports a failed exec.
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

// The processes whose parent is APid (helpers the program started).
std::vector<pid_t> ChildrenOf(pid_t APid)
{
    std::vector<pid_t> children;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const pid_t pid = entry.toInt(&number);
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!number || !stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (comm) state ppid ...": the name may hold blanks and parentheses.
        const QByteArray text = stat.readAll();
        // For "42 (a) b) S 7 ...", lastIndexOf finds the parenthesis before " S" and +2 skips it
        // and the blank, which leaves fields "S" and "7", so fields[1] is the parent pid.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[1].toInt() == APid)
            children.push_back(pid);
    }
    return children;
}

} // namespace

LoopbackDaemon::~LoopbackDaemon()
{
    Stop();
}

quint16 LoopbackDaemon::FreeLoopbackPort()
{
    // Binding to port 0 lets the kernel choose a free port, which getsockname reads back; the
    // socket is closed before the daemon binds, so another process may take the port in between.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(fd);
        throw std::runtime_error(std::string("no free loopback port: ") + strerror(errno));
    }
    close(fd);
    return ntohs(address.sin_port);
}

bool LoopbackDaemon::Installed(const QString& AProgram)
{
    return !ProgramPath(AProgram).isEmpty();
}

void LoopbackDaemon::Start(const QString& AName, const std::function<QStringList(quint16)>& AWrite)
{
    FName = AName;
    // The helpers of a program that is killed come to this process, to be reaped.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    const QString program = ProgramPath(AName);
    if (program.isEmpty())
        throw std::runtime_error(AName.toStdString() + " is not installed (scripts/setup.sh installs it)");
    // Another port is tried only when the log shows the previous one was taken, up to five
    // attempts.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const quint16 port = FreeLoopbackPort();
        QStringList arguments = AWrite(port);
        arguments.prepend(program);
        FPid = SpawnDaemon(arguments, FilePath(QStringLiteral("output.log")));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            // A daemon that exits before accepting connections is reaped here, which ends the wait
            // for this attempt.
            if (waitpid(FPid, &status, WNOHANG) == FPid) {
                FPid = -1;
                break;
            }
            if (Accepts(port)) {
                FPort = port;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        const bool portTaken = Output().contains(QStringLiteral("Address already in use"));
        Stop();
        if (!portTaken)
            break;
    }
    throw std::runtime_error(QStringLiteral("%1 did not start:\n%2").arg(AName, Output()).toStdString());
}

void LoopbackDaemon::Stop()
{
    if (FPid <= 0)
        return;
    // Children are listed before the signal, because once the daemon dies its helpers are
    // reparented and no longer name it as parent.
    const std::vector<pid_t> helpers = ChildrenOf(FPid);
    kill(FPid, FStopSignal);
    if (testkit::WaitFor(FPid, 10000) == -2) {
        kill(FPid, SIGKILL);
        testkit::WaitFor(FPid, 10000);
    }
    // Its helpers are this process's children now: end and reap them.
    for (const pid_t helper : helpers) {
        kill(helper, SIGKILL);
        testkit::WaitFor(helper, 5000);
    }
    FPid = -1;
}

QString LoopbackDaemon::Output() const
{
    QString text;
    // The logs are joined in name order, each cut to its last 4000 bytes, so the error text stays
    // short.
    const QStringList logs = QDir(FDir.path()).entryList({QStringLiteral("*.log")}, QDir::Files, QDir::Name);
    for (const QString& name : logs) {
        QFile file(FilePath(name));
        if (file.open(QIODevice::ReadOnly))
            text += QStringLiteral("--- %1\n").arg(name) + QString::fromUtf8(file.readAll().right(4000));
    }
    return text;
}
