// The updater killed at every step. For every N, a small update (a handful
// of files below wildcard masks: replaced, new in new folders, removed, a
// program file) runs in a child process whose N-th file operation ends it
// with SIGKILL. Then, as the next start of the updater does, the folder is
// recovered and an update is tried with the source unreachable: the folder
// must be wholly old or wholly new. A normal update must then reach the
// reference with no ".~new", ".~del" or journal left. The same for the
// recovery itself, killed at each of its steps.
//
// The fault point is this test's own file operations (TFileOps), installed
// in the child only; the shipped program has no such switch.
#include "client/updater/engine/FileOps.h"
#include "client/updater/engine/UpdateFromServer.h"
#include "client/updater/engine/UpdateFromShare.h"
#include "client/updater/engine/UpdateJournal.h"
#include "client/updater/engine/UpdateRecovery.h"
#include "common/ENError.h"
#include "common/IniFile.h"
#include "server_client/NServer.h"
#include "tools/testkit/AppServerProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <functional>
#include <ostream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Forked hundreds of times: a small quarantine of freed memory under the
// address sanitizer keeps each fork cheap.
extern "C" const char* __asan_default_options()
{
    return "quarantine_size_mb=4";
}

namespace {

// Hundreds of small runs: in memory where the system offers it, so the
// test does not wait for a busy disk.
QString ScratchTemplate(const char* AName)
{
    const QString base =
        QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    return base + QLatin1Char('/') + QLatin1String(AName) + QStringLiteral("-XXXXXX");
}

struct TPrivateFolders {
    QTemporaryDir Dir{ScratchTemplate("kill_point_test-home")};
    TPrivateFolders()
    {
        qputenv("XDG_DATA_HOME", Dir.filePath("data").toUtf8());
        qputenv("XDG_CONFIG_HOME", Dir.filePath("config").toUtf8());
    }
};
const TPrivateFolders folders;

// Ends the process at the KillAt-th change of the disk. Flushes are counted
// but not done: a killed process loses nothing that is in the page cache.
class TKillingFileOps : public TFileOps {
public:
    explicit TKillingFileOps(int AKillAt) : FKillAt(AKillAt) {}
    bool SyncFile(const QString& AFileName) override
    {
        BeforeChange("sync", AFileName);
        return true;
    }
    bool SyncFolder(const QString& AFolder) override
    {
        BeforeChange("sync folder", AFolder);
        return true;
    }
    bool SyncFileSystem(const QString& APath) override
    {
        BeforeChange("sync file system", APath);
        return true;
    }

protected:
    void BeforeChange(const char*, const QString&) override
    {
        if (++FCount == FKillAt)
            ::kill(::getpid(), SIGKILL);
    }

private:
    int FKillAt;
    int FCount = 0;
};

enum class TRunEnd { Killed, Completed, Failed };

// Runs AWork in a child process killed at its AKillAt-th file operation.
TRunEnd RunKilledAt(int AKillAt, const std::function<void()>& AWork)
{
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        SetFileOps(std::make_shared<TKillingFileOps>(AKillAt));
        int code = 0;
        try {
            AWork();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "child failed: %s\n", e.what());
            code = 3;
        }
        ::_exit(code);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        return TRunEnd::Killed;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? TRunEnd::Completed : TRunEnd::Failed;
}

struct TFileState {
    QByteArray Content;
    int64_t MTimeNs = 0;
    unsigned Mode = 0;
    bool operator==(const TFileState&) const = default;
};
using TFolderState = QMap<QString, TFileState>;

// Every entry below ARoot; ".~new" files left for reuse are no part of the
// installation unless AWithNew.
TFolderState State(const QString& ARoot, bool AWithNew = false)
{
    TFolderState files;
    QDirIterator it(ARoot, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!AWithNew && path.endsWith(NewSuffix))
            continue;
        struct stat st;
        ::lstat(QFile::encodeName(path).constData(), &st);
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        files.insert(
            QDir(ARoot).relativeFilePath(path),
            {f.readAll(), int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec, unsigned(st.st_mode & 07777)});
    }
    return files;
}

void PrintTo(const TFileState& AState, std::ostream* AOut)
{
    *AOut << "{" << AState.Content.left(24).toStdString() << ", mode " << std::oct << AState.Mode << std::dec
          << ", time " << AState.MTimeNs << "}";
}

QString Describe(const TFolderState& AState)
{
    QStringList lines;
    for (auto it = AState.begin(); it != AState.end(); ++it)
        lines << QStringLiteral("%1 %2 %3")
                     .arg(it.key())
                     .arg(it.value().Mode, 0, 8)
                     .arg(QString::fromLatin1(it.value().Content.left(20)));
    return lines.join(QLatin1Char('\n'));
}

// A copy of a folder with modes and times, leftovers included.
void CopyFolder(const QString& AFrom, const QString& ATo)
{
    QDir(ATo).removeRecursively();
    QDir().mkpath(ATo);
    QDirIterator it(AFrom, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = ATo + QLatin1Char('/') + QDir(AFrom).relativeFilePath(file);
        ASSERT_TRUE(FileOps().MakePath(QFileInfo(target).path()));
        ASSERT_TRUE(FileOps().Copy(file, target)) << file.toStdString();
    }
}

void Write(const QString& APath, const QByteArray& AData, int64_t AMTime, unsigned AMode = 0644)
{
    QDir().mkpath(QFileInfo(APath).path());
    QFile f(APath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(AData);
    f.close();
    const struct timespec t[2] = {{AMTime, 0}, {AMTime, 0}};
    ::utimensat(AT_FDCWD, QFile::encodeName(APath).constData(), t, 0);
    ::chmod(QFile::encodeName(APath).constData(), AMode);
}

// Masks of wildcards, as the emulator's description has them.
const QString ResData = QStringLiteral("<RESOURCELIST><RESOURCE><RESOURCE NAME=\"ALL\" REQUIRED=\"1\"><ITEM>"
                                       "<ITEM PATH=\"*\"/><ITEM PATH=\"Data\\*\\*\\*\\*\"/><ITEM PATH=\"Forms\\*\\*\"/>"
                                       "</ITEM></RESOURCE></RESOURCE></RESOURCELIST>");

// The reference (new) and the installed (old) files.
void MakeFolders(const QString& ANew, const QString& AOld)
{
    const int64_t oldTime = 1600000000, newTime = 1700000000;
    Write(ANew + "/Corvane",
          "\x7f"
          "ELF client build 2",
          newTime, 0755);
    Write(AOld + "/Corvane",
          "\x7f"
          "ELF client build 1",
          oldTime, 0755);
    Write(ANew + "/hostbridge.so", "bridge", oldTime);
    Write(AOld + "/hostbridge.so", "bridge", oldTime);
    Write(ANew + "/Vestril.sh", "#!/bin/sh\necho new\n", newTime, 0755); // a new script
    Write(ANew + "/Data/Dict/Rates/rate.dat", "rates", oldTime);
    Write(AOld + "/Data/Dict/Rates/rate.dat", "rates", oldTime);
    Write(AOld + "/Data/Dict/Rates/old.dat", "removed in v2", oldTime);
    Write(ANew + "/Data/Regions/North/x/list.dat", "a new folder", newTime);
    Write(ANew + "/Forms/Main/main.frm", "form v2", newTime);
    Write(AOld + "/Forms/Main/main.frm", "form v1", oldTime, 0444);
}

class KillPointTest : public ::testing::Test {
protected:
    QTemporaryDir Dir{ScratchTemplate("kill_point_test")};
    QString Ref = Dir.filePath("ref");
    QString Old = Dir.filePath("old");
    QString Inst = Dir.filePath("inst");
    TFolderState OldState, NewState;
    int Points = 0, WhollyOld = 0, WhollyNew = 0;
    QList<int> Journaled; // kill points that left a journal

    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "kill_point_test";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            new QCoreApplication(argc, argv);
        // The parent's own updates and recoveries do not flush either.
        SetFileOps(std::make_shared<TKillingFileOps>(0));
        MakeFolders(Ref, Old);
        OldState = State(Old);
    }

    // One kill point: killed run, recovery and the unreachable source, the
    // check, a normal update. Returns how the killed run ended.
    TRunEnd Point(int AKillAt, const std::function<void()>& AUpdate, const std::function<void()>& AUnreachable)
    {
        CopyFolder(Old, Inst);
        const TRunEnd end = RunKilledAt(AKillAt, AUpdate);
        EXPECT_NE(end, TRunEnd::Failed) << "kill point " << AKillAt;
        ++Points;
        if (QFile::exists(JournalPath(Inst)))
            Journaled.append(AKillAt);
        EXPECT_TRUE(RecoverInterruptedUpdate(Inst)) << AKillAt;
        EXPECT_ANY_THROW(AUnreachable()) << AKillAt;
        const TFolderState after = State(Inst);
        if (after == OldState)
            ++WhollyOld;
        else if (after == NewState)
            ++WhollyNew;
        else
            ADD_FAILURE() << "kill point " << AKillAt << " left a mixed folder:\n" << Describe(after).toStdString();
        AUpdate();
        EXPECT_EQ(State(Inst, true), NewState) << "kill point " << AKillAt;
        return end;
    }
    void TearDown() override { SetFileOps(nullptr); }
    void Report(const char* AEngine)
    {
        std::printf("%s engine: %d kill points, %d wholly old, %d wholly new after recovery\n", AEngine, Points,
                    WhollyOld, WhollyNew);
        EXPECT_EQ(WhollyOld + WhollyNew, Points);
        EXPECT_GT(WhollyOld, 0);
        EXPECT_GT(WhollyNew, 1);
    }
};

void ShareUpdate(const QString& AShare, const QString& AInst)
{
    TUpdateFromShare(AShare, false, AInst, ResData).UpdateResources({QStringLiteral("ALL")});
}

TEST_F(KillPointTest, ShareEngine)
{
    CopyFolder(Old, Inst);
    ShareUpdate(Ref, Inst);
    NewState = State(Inst, true);
    ASSERT_EQ(NewState.value("Corvane").Content, "\x7f"
                                                 "ELF client build 2");
    ASSERT_EQ(NewState.value("Vestril.sh").Mode, 0755u);
    ASSERT_FALSE(NewState.contains("Data/Dict/Rates/old.dat"));

    const QString missing = Dir.filePath("no share");
    for (int n = 1;; ++n) {
        const TRunEnd end = Point(
            n, [&] { ShareUpdate(Ref, Inst); }, [&] { ShareUpdate(missing, Inst); });
        if (end == TRunEnd::Completed)
            break;
        ASSERT_LT(n, 500) << "the update never completes";
    }
    Report("share");

    // The recovery killed at each of its own steps, from three states a
    // killed commit leaves: the journal written and nothing moved yet, half
    // the files moved, every file moved and the old ones being deleted.
    const QList<int>& journaled = Journaled;
    ASSERT_GT(journaled.size(), 5);
    int recoveryPoints = 0;
    const QString killed = Dir.filePath("killed");
    for (const int n : {journaled.first(), journaled.at(journaled.size() / 2), journaled.last()}) {
        CopyFolder(Old, Inst);
        ASSERT_EQ(RunKilledAt(n, [&] { ShareUpdate(Ref, Inst); }), TRunEnd::Killed);
        CopyFolder(Inst, killed);
        for (int m = 1;; ++m) {
            CopyFolder(killed, Inst);
            const TRunEnd end = RunKilledAt(m, [&] { RecoverInterruptedUpdate(Inst); });
            ASSERT_NE(end, TRunEnd::Failed);
            ++recoveryPoints;
            EXPECT_TRUE(RecoverInterruptedUpdate(Inst));
            EXPECT_EQ(State(Inst, true), NewState) << "commit kill point " << n << ", recovery kill point " << m;
            if (end == TRunEnd::Completed)
                break;
        }
    }
    std::printf("share engine: %d kill points left a journal; recovery killed at %d points of three of them, "
                "each finished by the next start\n",
                int(journaled.size()), recoveryPoints);
}

class ServerKillPointTest : public KillPointTest {
protected:
    std::unique_ptr<AppServerProcess> Server;
    QString Ini = Dir.filePath("Tav2Clnt.ini");
    QString DeadIni = Dir.filePath("dead.ini");

    void SetUp() override
    {
        KillPointTest::SetUp();
        AppServerOptions options;
        options.root = Ref;
        options.scenario = Dir.filePath("scenario.json");
        QString description = ResData;
        description.replace(QLatin1String("\\"), QLatin1String("\\\\"))
            .replace(QLatin1String("\""), QLatin1String("\\\""));
        QFile scenario(options.scenario);
        ASSERT_TRUE(scenario.open(QIODevice::WriteOnly));
        scenario.write(
            QStringLiteral("{\"clientupdate\": {\"resource_description\": \"%1\"}}").arg(description).toUtf8());
        scenario.close();
        Server = std::make_unique<AppServerProcess>(options);
        WriteIni(Ini, Server->Url());
        WriteIni(DeadIni, QStringLiteral("http://127.0.0.1:1/"));
    }
    static void WriteIni(const QString& APath, const QString& AUrl)
    {
        QFile f(APath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(("[SERVER]\r\nServerMode=HTTP\r\n[HTTP]\r\nURL=" + AUrl + "\r\n").toUtf8());
    }
    // Opens the default session on AIni, runs AWork, closes the session.
    static void WithServer(const QString& AIni, const std::function<void()>& AWork)
    {
        TMemIniFile config(AIni);
        DefaultServer()->Init(&config);
        struct Close {
            ~Close() { DefaultServer()->Done(); }
        } close;
        DefaultServer()->OpenNoBody();
        AWork();
    }
    void Update()
    {
        WithServer(Ini, [&] { TUpdateFromServer(Inst + "/", ResData).UpdateResources({QStringLiteral("ALL")}); });
    }
};

TEST_F(ServerKillPointTest, ServerEngine)
{
    CopyFolder(Old, Inst);
    Update();
    NewState = State(Inst, true);
    // Fetched programs run: a replaced one keeps its mode, a new one is executable.
    ASSERT_EQ(NewState.value("Corvane").Content, "\x7f"
                                                 "ELF client build 2");
    ASSERT_EQ(NewState.value("Corvane").Mode, 0755u);
    ASSERT_EQ(NewState.value("Vestril.sh").Mode, 0755u & ~CurrentUmask());
    ASSERT_EQ(NewState.value("Data/Regions/North/x/list.dat").Mode, 0644u & ~CurrentUmask());
    ASSERT_EQ(NewState.value("Forms/Main/main.frm").Mode, 0444u);
    ASSERT_FALSE(NewState.contains("Data/Dict/Rates/old.dat"));

    for (int n = 1;; ++n) {
        const TRunEnd end = Point(
            n, [&] { Update(); }, [&] { WithServer(DeadIni, [] {}); });
        if (end == TRunEnd::Completed)
            break;
        ASSERT_LT(n, 500) << "the update never completes";
    }
    Report("server");
}

} // namespace
