/*
 * Waits on other processes through Linux pidfds, and starts programs with posix_spawn in a new
 * session, with a background thread that reaps each one.
 */
#include "platform/Process.h"

#include <QFile>

#include <cerrno>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

TProcessHandle::TProcessHandle(qint64 pid)
{
    // Ids outside the range of pid_t are refused. A failed pidfd_open returns -1, which leaves the
    // handle invalid.
    if (pid > 0 && pid <= std::numeric_limits<pid_t>::max())
        FFd = int(syscall(SYS_pidfd_open, pid_t(pid), 0));
}

TProcessHandle::~TProcessHandle()
{
    if (FFd >= 0)
        close(FFd);
}

bool TProcessHandle::WaitForExit(int timeoutMs)
{
    // With no handle there is nothing to wait on, so the process counts as ended.
    if (FFd < 0)
        return true;
    pollfd p{FFd, POLLIN, 0};
    int r;
    do {
        // A pidfd becomes readable when its process ends. After a signal, the wait restarts with
        // the full timeout.
        r = poll(&p, 1, timeoutMs);
    } while (r < 0 && errno == EINTR);
    return r > 0;
}

pid_t SpawnDetached(const QString& program, const QStringList& arguments, const QString& workingFolder)
{
    // storage owns the bytes that argv points into, so it must outlive posix_spawn.
    std::vector<QByteArray> storage;
    storage.push_back(QFile::encodeName(program));
    for (const QString& a : arguments)
        storage.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (auto& s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    QByteArray folder;
    if (!workingFolder.isEmpty()) {
        folder = QFile::encodeName(workingFolder);
        posix_spawn_file_actions_addchdir_np(&actions, folder.constData());
    }
    pid_t pid = -1;
    // posix_spawn does not search PATH, and it returns its error code rather than setting errno.
    const int rc = posix_spawn(&pid, storage[0].constData(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        errno = rc;
        return -1;
    }
    // Reap it when it ends so that a long-lived caller keeps no zombie.
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
    return pid;
}
