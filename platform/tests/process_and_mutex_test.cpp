/*
 * Tests named mutexes, which work as lock files under XDG_RUNTIME_DIR, and detached process
 * spawning with waiting on a process handle. The mutex test forks a child to show that the lock is
 * visible across processes. It then shows that escaping path characters cannot move the lock file
 * out of its folder.
 */
#include "platform/NamedMutex.h"
#include "platform/Process.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

TEST(NamedMutex, SecondHolderIsRefusedUntilTheFirstLets)
{
    QTemporaryDir runtime;
    // Points the lock folder into a temporary directory, so the test neither meets nor leaves real
    // locks.
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    const QString name = "Ostrel Soft Mutex: updater";
    EXPECT_FALSE(TNamedMutex::Exists(name));
    auto first = TNamedMutex::TryAcquire(name);
    ASSERT_TRUE(first);
    EXPECT_TRUE(TNamedMutex::Exists(name));
    // A second TryAcquire fails even in the process that already holds the mutex.
    EXPECT_FALSE(TNamedMutex::TryAcquire(name));

    // Another process sees it too.
    pid_t child = fork();
    // The child exits 0 only if it sees the mutex and is refused it.
    if (child == 0)
        _exit(TNamedMutex::Exists(name) && !TNamedMutex::TryAcquire(name) ? 0 : 1);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);

    first.reset();
    EXPECT_FALSE(TNamedMutex::Exists(name));
    EXPECT_TRUE(TNamedMutex::TryAcquire(name));
    // Names with path characters stay inside the lock folder.
    EXPECT_TRUE(TNamedMutex::LockFilePath("a/../b\\c").startsWith(runtime.path() + "/ostrel-locks/"));
    // 14 is the length of "/ostrel-locks/", so the rest is the file name alone, which must contain
    // no slash.
    EXPECT_FALSE(TNamedMutex::LockFilePath("a/../b\\c").mid(runtime.path().size() + 14).contains('/'));
}

TEST(Process, WaitsForAnotherProcessAndSpawnsWithoutShell)
{
    QTemporaryDir dir;
    const QString out = dir.filePath("args.txt");
    // Arguments reach the program as written: no shell expands or splits them.
    const QStringList args{"-c", "printf '%s|' \"$@\" > \"$0\"", out, "$HOME", "a b", ";rm -rf x"};
    // sh takes the path after the script as $0 and the remaining arguments as "$@". printf writes
    // each one followed by "|".
    pid_t pid = SpawnDetached("/bin/sh", args, dir.path());
    ASSERT_GT(pid, 0);
    TProcessHandle handle(pid);
    EXPECT_TRUE(handle.WaitForExit(10000));
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromLocal8Bit(f.readAll()), "$HOME|a b|;rm -rf x|");

    pid_t sleeper = SpawnDetached("/bin/sleep", {"5"});
    TProcessHandle live(sleeper);
    ASSERT_TRUE(live.IsValid());
    // sleep runs for 5 s, so a 50 ms wait times out; after SIGKILL the wait succeeds.
    EXPECT_FALSE(live.WaitForExit(50));
    kill(sleeper, SIGKILL);
    EXPECT_TRUE(live.WaitForExit(10000));

    EXPECT_FALSE(TProcessHandle(0).IsValid());
    EXPECT_FALSE(TProcessHandle(999999999).IsValid());
    // A program that cannot be started gives -1, not a child pid.
    EXPECT_EQ(SpawnDetached("/nonexistent/program", {}), -1);
}
