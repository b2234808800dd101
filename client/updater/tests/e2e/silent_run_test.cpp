// The real updater without a screen and with "/SILENT": no DISPLAY, no
// WAYLAND_DISPLAY and no QT_QPA_PLATFORM, as over SSH or from a login script.
// The outcome is the exit status; every message is on standard error and in
// the log, whole; usage and version need nothing at all.
#include "client/updater/shell/CommandLine.h"
#include "client/updater/shell/ExitStatus.h"
#include "client/updater/shell/SilentRun.h"
#include "client/updater/tests/e2e/support/TextPattern.h"
#include "client/updater/tests/e2e/support/UpdaterRun.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>

namespace {

// The case's environment with no screen at all and no test hook.
QProcessEnvironment NoScreen(const UpdaterRun& ARun)
{
    // Starts from the case's own environment, with its private XDG folders and record paths, and
    // removes the screen variables and the unattended hook, so the updater finds neither a display
    // nor the offscreen platform that Environment sets.
    QProcessEnvironment env = ARun.Environment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "OST_UPDATER_UNATTENDED"})
        env.remove(QString::fromLatin1(name));
    return env;
}

// Runs the installation's updater to its end with no screen; a non-empty ADisplay is put back as
// DISPLAY, so a case can name a display that nothing answers, such as ":4711".
TFinished RunHeadless(const UpdaterRun& ARun, const QStringList& AArguments, const QString& ADisplay = QString())
{
    QProcessEnvironment env = NoScreen(ARun);
    if (!ADisplay.isEmpty())
        env.insert("DISPLAY", ADisplay);
    return UpdaterRun::RunProgram(ARun.Inst() + "/updater", AArguments, env);
}

bool IsEmptyFolder(const QString& APath)
{
    // True only when the walk finds nothing at all; it counts hidden entries and goes into
    // subfolders, so even an empty subfolder makes the folder not empty.
    return QDirIterator(APath, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories)
               .hasNext() == false;
}

class SilentRunTest : public ::testing::Test {
protected:
    UpdaterRun run;
};

// An update mode run with no screen: the missing screen alone makes the run silent, yet it repairs
// both files and still starts the client.
TEST_F(SilentRunTest, HeadlessUpdateFromServerSucceeds)
{
    run.StartServer();
    run.MakeInstallation();
    const QString inst = run.Inst();
    // Two differences from the reference, one file missing and one changed, which the log must
    // report as "Changed files: 2".
    QFile::remove(inst + "/Doc0.BPL");
    UpdaterRun::WriteFile(inst + "/Grid3.BPL", "changed");

    const TFinished f = RunHeadless(run, {"/UPDATEMODE", "/PREFIX:x"});

    EXPECT_EQ(f.Code, esSuccess) << f.Err.toStdString();
    // Standard error holds the no-screen note and nothing more, and standard output stays empty.
    EXPECT_EQ(f.Err, NoScreenText + "\n");
    EXPECT_EQ(f.Out, "");
    for (const char* name : {"Doc0.BPL", "Grid3.BPL"})
        EXPECT_EQ(UpdaterRun::ReadFile(inst + "/" + name), UpdaterRun::ReadFile(run.Ref() + "/" + name)) << name;
    const QStringList starts = run.CorvaneStarts(1);
    ASSERT_EQ(starts.size(), 1);
    // The record line is tab-separated, and section('\t', 1) keeps every field after the first, so
    // the client got the given "/PREFIX:x" followed by "/AFTERUPDATE".
    EXPECT_EQ(starts[0].section('\t', 1), "/PREFIX:x\t/AFTERUPDATE");
    const QString log = run.Log();
    // The leading space and the "\r\n" tie the match to a whole log line after its time, and a
    // count of one means the note is logged exactly once.
    EXPECT_EQ(log.count(" " + NoScreenText + "\r\n"), 1) << log.toStdString();
    EXPECT_TRUE(log.contains("Changed files: 2")) << log.toStdString();
}

TEST_F(SilentRunTest, DisplayThatCannotBeOpenedMakesTheRunSilent)
{
    run.StartServer();
    run.MakeInstallation();
    // The installation already points at the server, so stopping it now makes the run end with
    // esConnection once the display has been tried.
    run.Server().Stop();

    // No X server answers at this display.
    const TFinished f = RunHeadless(run, {"/UPDATEMODE"}, ":4711");

    EXPECT_EQ(f.Code, esConnection) << f.Err.toStdString();
    // After Qt's own warnings about the display.
    EXPECT_EQ(f.Err.count(NoScreenText + "\n"), 1) << f.Err.toStdString();
    // The note must come directly before the connection message, which ends with a blank line.
    EXPECT_TRUE(f.Err.contains(NoScreenText + "\nНе удалось подключиться к серверу приложения.\n\n"))
        << f.Err.toStdString();
    EXPECT_EQ(run.Log().count(" " + NoScreenText + "\r\n"), 1) << run.Log().toStdString();
}

TEST_F(SilentRunTest, SilentUpdateFromShareStartsNoClient)
{
    // "/SILENT" alone updates and starts nothing; the share is the server's choice.
    const QString share = run.Path("share");
    QDir().mkpath(share);
    // Copying "ref/." takes the folder's contents, hidden files included, so the share starts as
    // an exact copy of what the server serves.
    QProcess::execute("cp", {"-a", run.Ref() + "/.", share});
    UpdaterRun::WriteFile(share + "/hostbridge.so", "bridge");
    UpdaterRun::WriteFile(share + "/Grid3.BPL", "from the share");
    // The scenario makes kind 1 the default update and names the share, so the files come from the
    // share rather than from the server, and the log must show "Update kind: 1".
    run.StartServer(QStringLiteral(R"({"clientupdate": {"update_type_default": 1, "share_folder": "%1"}})").arg(share));
    run.MakeInstallation();
    QFile::remove(run.Inst() + "/Doc0.BPL");

    const TFinished f = RunHeadless(run, {"/SILENT"});

    EXPECT_EQ(f.Code, esSuccess) << f.Err.toStdString();
    // With "/SILENT" given, the missing screen adds no note: standard error stays empty and the
    // log holds none.
    EXPECT_EQ(f.Err, "");
    EXPECT_EQ(UpdaterRun::ReadFile(run.Inst() + "/Grid3.BPL"), "from the share");
    EXPECT_EQ(UpdaterRun::ReadFile(run.Inst() + "/Doc0.BPL"), UpdaterRun::ReadFile(share + "/Doc0.BPL"));
    EXPECT_TRUE(run.Log().contains("Update kind: 1"));
    EXPECT_FALSE(run.Log().contains(NoScreenText));
    // Waits up to 500 ms for a client start that must not come.
    EXPECT_TRUE(run.CorvaneStarts(1, 500).isEmpty());
}

TEST_F(SilentRunTest, UsageAndVersionNeedNothing)
{
    run.StartServer();
    run.MakeInstallation();
    // Nothing is written: no settings, no log, no lock.
    for (const QStringList& arguments : {QStringList{"--version"}, QStringList{"--help", "/UPDATEMODE"}}) {
        const TFinished f = RunHeadless(run, arguments);
        EXPECT_EQ(f.Code, 0);
        // "--help" together with "/UPDATEMODE" must still print only the usage text and exit with
        // 0.
        EXPECT_EQ(f.Out, arguments[0] == "--version" ? QString("Ostrel Client Updater 2.45.0.0\n") : UsageText());
    }
    // data, config and runtime are the XDG_DATA_HOME, XDG_CONFIG_HOME and XDG_RUNTIME_DIR of every
    // run, so an empty walk of each shows the usage and version runs created nothing there.
    for (const char* folder : {"data", "config", "runtime"})
        EXPECT_TRUE(IsEmptyFolder(run.Path(folder))) << folder;

    // Nor is the single-instance lock needed: another updater holds it.
    QProcess root;
    // A long-lived process whose pid is handed to the holder as its root process; killing it at
    // the end is what the case waits on before the holder ends.
    root.start("sleep", {"30"});
    ASSERT_TRUE(root.waitForStarted());
    QProcess holder;
    holder.setProcessEnvironment(run.Environment());
    // The holder gets the full case environment, offscreen platform and unattended hook included,
    // so it runs as an ordinary update mode updater.
    holder.start(run.Inst() + "/updater", {"/UPDATEMODE", "/ROOTPROCESS:" + QString::number(root.processId())});
    ASSERT_TRUE(holder.waitForStarted());
    // Polls every 10 ms for at most 1000 rounds, about 10 s, until the holder has logged
    // "Controller stopping...".
    for (int i = 0; i < 1000 && !run.Log().contains("Controller stopping..."); ++i)
        QThread::msleep(10);
    ASSERT_TRUE(run.Log().contains("Controller stopping..."));
    // Kept so the case can show that the usage and version runs below add nothing to the log.
    const QString logBefore = run.Log();

    for (const char* request : {"--help", "/?"}) {
        // Both request forms are tried with "/UPDATEMODE" while the holder is still running.
        const TFinished f = RunHeadless(run, {"/UPDATEMODE", request});
        EXPECT_EQ(f.Code, 0) << request;
        EXPECT_EQ(f.Out, UsageText()) << request;
        EXPECT_EQ(f.Err, "") << request;
    }
    const TFinished v = RunHeadless(run, {"--version"});
    EXPECT_EQ(v.Code, 0);
    EXPECT_EQ(v.Out, "Ostrel Client Updater 2.45.0.0\n");
    EXPECT_EQ(v.Err, "");
    EXPECT_EQ(run.Log(), logBefore);

    root.kill();
    root.waitForFinished();
    // The holder is expected to end within 60 s once its root process is gone.
    ASSERT_TRUE(holder.waitForFinished(60000));
}

TEST_F(SilentRunTest, UsageListsEverySwitchAndStatusOnALineOfItsOwn)
{
    // The usage text is split into lines so that each switch and each status can be counted as the
    // start of exactly one line.
    const QStringList lines = UsageText().split('\n');
    // Each name is escaped and anchored after two spaces, and its trailing space stops a match
    // inside a longer switch, so a count of one means the switch has a line of its own.
    for (const char* name :
         {"/UPDATEMODE ", "/SILENT ", "/ROOTPROCESS:<pid> ", "/UPDATESHAREPATH:<dir> ", "/INI:<file> ",
          "/PREFIX:<text> ", "/REGNAME:<text> ", "/INSTANCE ", "/AFTERUPDATE ", "--help, /? ", "--version "})
        EXPECT_EQ(lines.filter(QRegularExpression("^  " + QRegularExpression::escape(name))).size(), 1) << name;
    // Counts over the integer range from esSuccess to esCancelled; a status n must start exactly
    // one line as two spaces, n, two spaces and a word character.
    for (int status = esSuccess; status <= esCancelled; ++status)
        EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^  %1  \\w").arg(status))).size(), 1) << status;
}

// One failure case: the scenario given to the server, an optional prepare step run after the
// installation is made, the arguments, and the status, messages and client start the run must end
// with.
struct TFailure {
    const char* name;
    const char* scenario;
    std::function<void(UpdaterRun&)> prepare;
    QStringList arguments;
    bool headless; // no "/SILENT": the missing screen makes the run silent
    TExitStatus status;
    const char* message;  // as the log holds it; "{inst}" the installation, "{port}" the server's, "{ms}" any duration
    const char* onStderr; // the message as standard error shows it, with the same placeholders
    bool logged;          // the message is a line of the log
    bool clientStarts = false; // update mode starts the client after a failed update too
};

class SilentFailureTest : public ::testing::TestWithParam<TFailure> {
protected:
    UpdaterRun run;
};

TEST_P(SilentFailureTest, EndsWithItsStatusAndItsMessage)
{
    const TFailure& c = GetParam();
    run.StartServer(QString::fromUtf8(c.scenario));
    run.MakeInstallation();
    const QString inst = run.Inst();
    QFile::remove(inst + "/Doc0.BPL");
    UpdaterRun::WriteFile(inst + "/Grid3.BPL", "an older version");
    // Read before prepare runs, because prepare may stop the server, and used for "{port}" in both
    // messages.
    const QString port = QString::number(run.Server().Port());
    if (c.prepare)
        c.prepare(run);
    // Taken after prepare, so the case's own changes are part of what the run must leave
    // unchanged.
    const auto before = UpdaterRun::Snapshot(inst);

    const TFinished f = RunHeadless(run, c.arguments);

    EXPECT_EQ(f.Code, c.status) << f.Err.toStdString();
    // Fills only "{inst}" and "{port}"; "{ms}" is left for TextPattern, which escapes the rest and
    // turns it into "\d+".
    const auto fill = [&](const char* AText) {
        return QString::fromUtf8(AText).replace("{inst}", inst).replace("{port}", port);
    };
    const QString message = fill(c.message);
    // Headless cases expect the no-screen note on a line of its own ahead of the message.
    const QString expected = (c.headless ? NoScreenText + "\n" : QString()) + fill(c.onStderr);
    // WholeText is anchored, so standard error must be exactly this text, with nothing before or
    // after it.
    EXPECT_TRUE(WholeText(expected).match(f.Err).hasMatch()) << f.Err.toStdString() << "\n---\n"
                                                             << expected.toStdString();
    const QString log = run.Log();
    if (c.logged) {
        // The message must fill one whole log line after a time of day, exactly once; the date in
        // front of the time is not matched.
        const QRegularExpression line("\\d\\d:\\d\\d:\\d\\d " + TextPattern(message) + "\r\n");
        EXPECT_EQ(log.count(line), 1) << log.toStdString();
    }
    // Nothing was changed.
    EXPECT_EQ(UpdaterRun::Without(UpdaterRun::Snapshot(inst)), before);
    // When the client must start, up to 10 s is allowed for its line; otherwise 300 ms pass to
    // catch a start that must not come.
    EXPECT_EQ(run.CorvaneStarts(1, c.clientStarts ? 10000 : 300).size(), c.clientStarts ? 1 : 0);
}

// In the log form the first break is "\r\r" where standard error shows "\n\n", and it has no final
// newline; "{port}" and "{ms}" are filled per run.
const char* const UnreachableMessage =
    "Не удалось подключиться к серверу приложения.\r\r"
    "Нет соединения с сервером приложений.\n\n"
    "Socket Error # 10061\n"
    "Failed to connect to 127.0.0.1 port {port} after {ms} ms: Couldn't connect to server";
const char* const UnreachableOnStderr =
    "Не удалось подключиться к серверу приложения.\n\n"
    "Нет соединения с сервером приложений.\n\n"
    "Socket Error # 10061\n"
    "Failed to connect to 127.0.0.1 port {port} after {ms} ms: Couldn't connect to server\n";

// The last lambda turns each case's name field into its test name, so names must be unique and
// made only of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Failures, SilentFailureTest,
    ::testing::Values(
        TFailure{"UnreachableServerHeadless",
                 "",
                 [](UpdaterRun& r) { r.Server().Stop(); },
                 {"/UPDATEMODE"},
                 true,
                 esConnection,
                 UnreachableMessage,
                 UnreachableOnStderr,
                 true},
        TFailure{"UnreachableServerSilent",
                 "",
                 [](UpdaterRun& r) { r.Server().Stop(); },
                 {"/SILENT"},
                 false,
                 esConnection,
                 UnreachableMessage,
                 UnreachableOnStderr,
                 true},
        TFailure{"ServerErrorDuringTheUpdate",
                 R"({"errors": [{"component": "CLIENTUPDATE", "action": "compare_files", "code": 1234,
                     "message": "Обновление запрещено администратором", "altermsg": "policy"}]})",
                 nullptr,
                 {"/SILENT"},
                 false,
                 esServerError,
                 "Ошибка в процессе обновления. \n\rТекст ошибки: Обновление запрещено администратором",
                 "Ошибка в процессе обновления. \nТекст ошибки: Обновление запрещено администратором\n",
                 true},
        // Nobody is asked: an ignorable error is not ignored.
        TFailure{"IgnorableServerErrorIsNotIgnored",
                 R"({"errors": [{"component": "CLIENTUPDATE", "action": "compare_files", "code": 77,
                     "message": "Лимит превышен", "ignore": [{"code": "LIMIT", "param": "7"}]}]})",
                 nullptr,
                 {"/SILENT", "/UPDATEMODE"},
                 false,
                 esServerError,
                 "Ошибка в процессе обновления. \n\rТекст ошибки: Лимит превышен",
                 "Ошибка в процессе обновления. \nТекст ошибки: Лимит превышен\n",
                 true,
                 true},
        // A server that stops answering is ended by the stall limit; nobody is
        // asked to reconnect.
        TFailure{"FrozenServerEndsAtTheStallLimit",
                 R"({"faults": [{"method": "job_process", "component": "CLIENTUPDATE", "action": "get_file",
                     "file_name": "\\Grid3.BPL", "fault": "stall", "stall_ms": 60000}]})",
                 [](UpdaterRun& r) {
                     // Rewrites the configuration with StallTimeout=1, so the run must give up on
                     // the stalled get_file long before the scenario's 60000 ms stall ends; the
                     // messages expect "for 1 s".
                     UpdaterRun::WriteFile(
                         r.Inst() + "/Tav2Clnt.ini",
                         QStringLiteral("[SERVER]\r\nServerMode=HTTP\r\n[HTTP]\r\nURL=%1\r\nStallTimeout=1\r\n")
                             .arg(r.Server().Url())
                             .toUtf8());
                 },
                 {"/SILENT"},
                 false,
                 esConnection,
                 "Ошибка в процессе обновления. \n\rТекст ошибки: Нет соединения с сервером приложений.\n\n"
                 "Socket Error # 10060\nNo data from 127.0.0.1:{port} for 1 s",
                 "Ошибка в процессе обновления. \nТекст ошибки: Нет соединения с сервером приложений.\n\n"
                 "Socket Error # 10060\nNo data from 127.0.0.1:{port} for 1 s\n",
                 true},
        TFailure{"FolderWhereAFileGoes",
                 "",
                 [](UpdaterRun& r) {
                     // The file is replaced by a folder of the same name holding one file, so
                     // updating Grid3.BPL must fail with "Is a directory".
                     QFile::remove(r.Inst() + "/Grid3.BPL");
                     UpdaterRun::WriteFile(r.Inst() + "/Grid3.BPL/inside", "a folder now");
                 },
                 {"/SILENT"},
                 false,
                 esFileOperation,
                 "Ошибка в процессе обновления. \n\rТекст ошибки: Не удалось обновить файл: {inst}/Grid3.BPL (Is a "
                 "directory)",
                 "Ошибка в процессе обновления. \nТекст ошибки: Не удалось обновить файл: {inst}/Grid3.BPL (Is a "
                 "directory)\n",
                 true},
        TFailure{"MissingConfiguration",
                 "",
                 [](UpdaterRun& r) { QFile::remove(r.Inst() + "/Tav2Clnt.ini"); },
                 {"/SILENT"},
                 false,
                 esConfiguration,
                 "Не найден файл параметров \"{inst}/Tav2Clnt.ini\"",
                 "Не найден файл параметров \"{inst}/Tav2Clnt.ini\"\n",
                 false},
        TFailure{"RootProcessNotANumber",
                 "",
                 nullptr,
                 {"/SILENT", "/UPDATEMODE", "/ROOTPROCESS:abc"},
                 false,
                 esConfiguration,
                 "Ошибка в процессе обновления. \n\rТекст ошибки: 'abc' is not a valid integer value",
                 "Ошибка в процессе обновления. \nТекст ошибки: 'abc' is not a valid integer value\n",
                 true,
                 true}),
    [](const ::testing::TestParamInfo<TFailure>& AInfo) { return std::string(AInfo.param.name); });

} // namespace
