// The real updater keeps the installation whole: it replaces the client
// program and itself with files that run, finishes at start what a killed
// run began (without the server), never starts the client on a folder it
// could not repair, and a kill while files arrive leaves the old
// installation, which runs.
#include "client/updater/tests/e2e/support/UpdaterRun.h"

#include "client/updater/shell/ExitStatus.h"
#include "client/updater/engine/UpdateJournal.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>

namespace {

QString Fields(const QString& ARecordLine)
{
    // The record line without its start time.
    return ARecordLine.section(QLatin1Char('\t'), 1);
}

class WholeInstallationTest : public ::testing::Test {
protected:
    UpdaterRun run;
};

bool Executable(const QString& APath)
{
    struct stat st;
    return ::stat(QFile::encodeName(APath).constData(), &st) == 0 && (st.st_mode & 0111) == 0111;
}

// A description in which the updater's own file belongs to the client, so
// the server may send a new one.
const char* const SelfUpdateScenario = R"({"clientupdate": {"resource_description":
    "<RESOURCELIST><RESOURCE><RESOURCE NAME=\"CLIENT\" REQUIRED=\"1\"><ITEM><ITEM PATH=\"CORVANE\"/><ITEM PATH=\"UPDATER\"/><ITEM PATH=\"*.BPL\"/><ITEM PATH=\"Data\\*\\*\\*\\*\"/></ITEM></RESOURCE></RESOURCE></RESOURCELIST>"}})";

TEST_F(WholeInstallationTest, ServerReplacesTheClientAndTheUpdaterItself)
{
    // The new builds, without their debugging sections: fewer chunks to fetch.
    UpdaterRun::CopyProgram("updater", run.Ref());
    for (const char* program : {"Corvane", "updater"})
        ASSERT_EQ(QProcess::execute("strip", {"--strip-debug", run.Ref() + "/" + program}), 0);
    run.StartServer(SelfUpdateScenario);
    run.MakeInstallation();
    const QString inst = run.Inst();
    // The installed programs are older builds of the same programs.
    for (const char* program : {"Corvane", "updater"}) {
        QFile f(inst + "/" + program);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("an older build");
    }
    QFile::remove(inst + "/Doc0.BPL");

    ASSERT_EQ(run.RunUpdater({"/UPDATEMODE"}), 0);

    for (const char* program : {"Corvane", "updater"}) {
        EXPECT_EQ(UpdaterRun::ReadFile(inst + "/" + program), UpdaterRun::ReadFile(run.Ref() + "/" + program))
            << program;
        EXPECT_TRUE(Executable(inst + "/" + program)) << program;
    }
    // The new client runs.
    QStringList starts = run.CorvaneStarts(1);
    ASSERT_EQ(starts.size(), 1) << run.Log().toStdString();
    EXPECT_EQ(Fields(starts[0]), "/AFTERUPDATE");
    EXPECT_TRUE(run.UiRecord().isEmpty()) << run.UiRecord().join("\n").toStdString();

    // So does the new updater, on its next run.
    QFile::remove(inst + "/Doc0.BPL");
    ASSERT_EQ(run.RunUpdater({"/UPDATEMODE"}), 0);
    EXPECT_EQ(UpdaterRun::ReadFile(inst + "/Doc0.BPL"), UpdaterRun::ReadFile(run.Ref() + "/Doc0.BPL"));
    starts = run.CorvaneStarts(2);
    ASSERT_EQ(starts.size(), 2);
    EXPECT_EQ(Fields(starts[1]), "/AFTERUPDATE");
    EXPECT_EQ(run.Log().count("Updater is starting.."), 2);
}

TEST_F(WholeInstallationTest, StartFinishesAnInterruptedCommitWithoutTheServer)
{
    run.StartServer();
    const QString url = run.Server().Url();
    run.MakeInstallation(url);
    run.Server().Stop();
    const QString inst = run.Inst();
    // Killed in the middle of a commit: Corvane set aside and not yet
    // replaced, so the client could not start; Grid3.BPL still old.
    {
        QFile older(inst + "/Corvane");
        ASSERT_TRUE(older.open(QIODevice::Append));
        older.write("an older build");
    }
    const QByteArray oldClient = UpdaterRun::ReadFile(inst + "/Corvane");
    QDir().mkpath(run.Path("new"));
    UpdaterRun::CopyProgram("Corvane", run.Path("new"));
    ASSERT_TRUE(QFile::rename(inst + "/Corvane", inst + "/Corvane.~del"));
    ASSERT_TRUE(QFile::copy(run.Path("new/Corvane"), inst + "/Corvane.~new"));
    UpdaterRun::WriteFile(inst + "/Grid3.BPL.~new", "new grid");
    const TJournal journal{TJournalPhase::Commit, {{true, true, inst + "/Corvane"}, {true, true, inst + "/Grid3.BPL"}}};
    ASSERT_TRUE(WriteJournal(inst, journal));

    // Repaired at start; the update itself finds no server.
    ASSERT_EQ(run.RunUpdater({"/UPDATEMODE"}), esConnection);

    EXPECT_EQ(UpdaterRun::ReadFile(inst + "/Corvane"), UpdaterRun::ReadFile(run.Path("new/Corvane")));
    EXPECT_NE(UpdaterRun::ReadFile(inst + "/Corvane"), oldClient);
    EXPECT_TRUE(Executable(inst + "/Corvane"));
    EXPECT_EQ(UpdaterRun::ReadFile(inst + "/Grid3.BPL"), "new grid");
    EXPECT_TRUE(QDir(inst).entryList({"*.~new", "*.~del", "*.~jnl*"}, QDir::Files).isEmpty());
    const QString log = run.Log();
    EXPECT_LT(log.indexOf("Completing the interrupted update of " + inst), log.indexOf("Updater is starting.."));
}

TEST_F(WholeInstallationTest, ClientIsNotStartedOnAFolderThatCannotBeRepaired)
{
    run.StartServer();
    run.MakeInstallation();
    const QString inst = run.Inst();
    // A folder has taken the client's place since its commit was cut short.
    ASSERT_TRUE(QFile::rename(inst + "/Corvane", inst + "/Corvane.~new"));
    QDir().mkpath(inst + "/Corvane/in the way");
    ASSERT_TRUE(WriteJournal(inst, {TJournalPhase::Commit, {{true, true, inst + "/Corvane"}}}));

    // The update cannot put its files in place either.
    ASSERT_EQ(run.RunUpdater({"/UPDATEMODE"}), esFileOperation);

    EXPECT_TRUE(QFile::exists(JournalPath(inst)));
    EXPECT_TRUE(run.CorvaneStarts(1, 1000).isEmpty());
    EXPECT_TRUE(run.Log().contains("Cannot start " + inst + "/Corvane: the interrupted update is not finished"))
        << run.Log().toStdString();
}

TEST_F(WholeInstallationTest, KilledWhileFilesArriveLeavesTheOldInstallationThatRuns)
{
    // The third file's download never ends.
    run.StartServer(R"({"faults": [{"method": "job_process", "component": "CLIENTUPDATE", "action": "get_file",
        "file_name": "\\Grid3.BPL", "fault": "stall", "stall_ms": 60000, "count": 1}]})");
    run.MakeInstallation();
    const QString inst = run.Inst();
    for (const char* name : {"Corvane", "Doc0.BPL", "Grid3.BPL", "Data/Big/Exact100000.bin"}) {
        QFile f(inst + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("an older version");
    }
    const auto before = UpdaterRun::Snapshot(inst);
    auto updater = run.StartUpdater({"/UPDATEMODE"});
    for (int i = 0; i < 3000 && !run.Log().contains("Копируется файл: " + inst + "/Grid3.BPL"); ++i)
        QThread::msleep(10);
    ASSERT_TRUE(run.Log().contains("Копируется файл: " + inst + "/Grid3.BPL"));
    ::kill(pid_t(updater->processId()), SIGKILL);
    ASSERT_TRUE(updater->waitForFinished(10000));

    EXPECT_EQ(UpdaterRun::Without(UpdaterRun::Snapshot(inst), {".~new", ".~part"}), before);
    EXPECT_TRUE(Executable(inst + "/Corvane"));

    // The next run finishes the job and leaves nothing behind.
    ASSERT_EQ(run.RunUpdater({"/UPDATEMODE"}), 0);
    for (const char* name : {"Corvane", "Doc0.BPL", "Grid3.BPL", "Data/Big/Exact100000.bin"})
        EXPECT_EQ(UpdaterRun::ReadFile(inst + "/" + name), UpdaterRun::ReadFile(run.Ref() + "/" + name)) << name;
    for (const QString& name : UpdaterRun::Snapshot(inst).keys())
        EXPECT_FALSE(name.contains(".~")) << name.toStdString();
    EXPECT_EQ(run.CorvaneStarts(1).size(), 1);
}

} // namespace
