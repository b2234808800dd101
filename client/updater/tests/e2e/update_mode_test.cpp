// The real updater program against the emulator: update mode from the
// server and from a share, failures, the update server, the wait for the
// requesting process, the registry carry-over and two updaters at once.
#include "client/updater/tests/e2e/support/TextPattern.h"
#include "client/updater/tests/e2e/support/UpdaterRun.h"

#include "client/updater/shell/ExitStatus.h"
#include "platform/Registry.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

// A text as the record file holds it.
QString Recorded(QString AText)
{
    // Each carriage return and line feed becomes a backslash followed by r or n, so a message of
    // several lines matches its one-line entry in the record. For example, "a\r\rb\n" becomes
    // a\r\rb\n written with literal backslashes.
    return AText.replace("\r", "\\r").replace("\n", "\\n");
}

// section with only a start index keeps every field from the second one to the end, tabs included.
// So "T\t/A\t/B" gives "/A\t/B", and the arguments can be compared as one joined string.
QString Fields(const QString& ARecordLine)
{
    // The record line without its start time.
    return ARecordLine.section(QLatin1Char('\t'), 1);
}

// gtest builds a new fixture object for each test, so every test starts from its own UpdaterRun
// with its own folders, server and records.
class UpdateModeTest : public ::testing::Test {
protected:
    UpdaterRun run;
};

// The installation differs from the reference in six ways. Three files are missing, Grid3.BPL is
// changed, Extra.bpl is not in the reference, and HostBridge.dll differs. That is why the log must
// report "Changed files: 6".
TEST_F(UpdateModeTest, UpdatesFromServerAndStartsClient)
{
    run.StartServer();
    run.MakeInstallation();
    const QString inst = run.Inst();
    QFile::remove(inst + "/Doc0.BPL");
    QFile::remove(inst + "/Data/Big/Exact200000.bin"); // two full chunks and an empty last answer
    QFile::remove(inst + "/Data/Big/Odd250001.BIN");
    UpdaterRun::WriteFile(inst + "/Grid3.BPL", "changed");
    UpdaterRun::WriteFile(inst + "/Extra.bpl", "not in the reference");
    UpdaterRun::WriteFile(inst + "/HostBridge.dll", "running library");

    // /ROOTPROCESS:0 names no process to wait for, so the update starts at once.
    ASSERT_EQ(run.RunUpdater({"/ROOTPROCESS:0", "/UPDATEMODE", "/PREFIX:x"}), 0);

    for (const char* name : {"Doc0.BPL", "Data/Big/Exact200000.bin", "Data/Big/Odd250001.BIN", "Grid3.BPL"})
        EXPECT_EQ(UpdaterRun::ReadFile(inst + "/" + name), UpdaterRun::ReadFile(run.Ref() + "/" + name)) << name;
    // A file that the reference does not list is deleted from the installation.
    EXPECT_FALSE(QFile::exists(inst + "/Extra.bpl"));
    // The loaded library is left alone; the new one lands beside it.
    EXPECT_EQ(UpdaterRun::ReadFile(inst + "/HostBridge.dll"), "running library");
    EXPECT_EQ(UpdaterRun::ReadFile(inst + "/_HostBridge.dll"), UpdaterRun::ReadFile(run.Ref() + "/HostBridge.dll"));
    // A successful run leaves no staged .~new or .~del files in the installation folder.
    EXPECT_TRUE(QDir(inst).entryList({"*.~new", "*.~del"}, QDir::Files).isEmpty());

    const QStringList starts = run.CorvaneStarts(1);
    ASSERT_EQ(starts.size(), 1);
    // The client gets the updater's arguments back in order. /UPDATEMODE is dropped and
    // /AFTERUPDATE is appended.
    EXPECT_EQ(Fields(starts[0]), "/ROOTPROCESS:0\t/PREFIX:x\t/AFTERUPDATE");
    // An update that goes through shows no message box and no window.
    EXPECT_TRUE(run.UiRecord().isEmpty()) << run.UiRecord().join("\n").toStdString();
    const QString log = run.Log();
    EXPECT_TRUE(log.contains("Changed files: 6")) << log.toStdString();
    EXPECT_TRUE(log.contains("Connection close: ok"));
}

// The share is a full copy of the reference with two changes. The test expects the share's
// Grid3.BPL text, not the server's copy, which shows that kind 4 takes its files from the folder
// named by /UPDATESHAREPATH.
TEST_F(UpdateModeTest, UpdatesFromShareGivenOnCommandLine)
{
    // Kind 4 prescribed by the server; the share comes from the command line.
    run.StartServer(R"({"clientupdate": {"update_type_default": 4}})");
    run.MakeInstallation();
    const QString share = run.Path("share folder");
    QDir().mkpath(share);
    // The "/." source makes cp copy the reference's contents, hidden files included, into the
    // existing share folder. The -a flag keeps modes and times.
    QProcess::execute("cp", {"-a", run.Ref() + "/.", share});
    UpdaterRun::WriteFile(share + "/hostbridge.so", "bridge");
    UpdaterRun::WriteFile(share + "/Grid3.BPL", "from the share");
    QFile::remove(run.Inst() + "/Doc0.BPL");

    ASSERT_EQ(run.RunUpdater({"/UPDATEMODE", "/UPDATESHAREPATH:" + share}), 0);

    EXPECT_EQ(UpdaterRun::ReadFile(run.Inst() + "/Grid3.BPL"), "from the share");
    EXPECT_EQ(UpdaterRun::ReadFile(run.Inst() + "/Doc0.BPL"), UpdaterRun::ReadFile(share + "/Doc0.BPL"));
    EXPECT_TRUE(run.Log().contains("Update kind: 4"));
    ASSERT_EQ(run.CorvaneStarts(1).size(), 1);
    // The share argument is passed on to the client unchanged, followed by /AFTERUPDATE.
    EXPECT_EQ(Fields(run.CorvaneStarts(1)[0]), "/UPDATESHAREPATH:" + share + "\t/AFTERUPDATE");
}

TEST_F(UpdateModeTest, UnreachableServerShowsOneErrorAndTheSettingsWindow)
{
    run.StartServer();
    // The URL is taken before the server stops, so the installation's settings point at a port
    // where nothing listens any more.
    const QString url = run.Server().Url();
    run.MakeInstallation(url);
    run.Server().Stop();
    QFile::remove(run.Inst() + "/Doc0.BPL");

    // The settings window closes without an update: the connection's status.
    ASSERT_EQ(run.RunUpdater({"/UPDATEMODE"}), esConnection);

    const QStringList ui = run.UiRecord();
    // The record must hold exactly one message box, followed by the settings window.
    ASSERT_EQ(ui.size(), 2) << ui.join("\n").toStdString();
    // The error's own text, never the server's XML, in the box and in the log.
    const QString text = "Не удалось подключиться к серверу приложения.\r\rНет соединения с сервером приложений.\n\n"
                         "Socket Error # 10061\nFailed to connect to 127.0.0.1 port " +
                         QString::number(QUrl(url).port()) + " after {ms} ms: Couldn't connect to server";
    // WholeText must match the entire record entry, so the message may not carry extra text before
    // or after it.
    EXPECT_TRUE(WholeText("MESSAGEBOX 10 " + Recorded(text)).match(ui[0]).hasMatch()) << ui[0].toStdString();
    EXPECT_EQ(ui[1], "SETTINGS WINDOW");
    // In the log the message follows a space and ends with CRLF, which shows it was logged whole
    // as its own entry.
    EXPECT_TRUE(run.Log().contains(QRegularExpression(" " + TextPattern(text) + "\r\n"))) << run.Log().toStdString();
    EXPECT_FALSE(QFile::exists(run.Inst() + "/Doc0.BPL"));
    // Unlike the server-error case, a failed connection starts no client at all.
    EXPECT_TRUE(run.CorvaneStarts(1, 500).isEmpty());
}

TEST_F(UpdateModeTest, ServerErrorDuringTheUpdateShowsItsOwnText)
{
    // The emulator answers the compare_files action with an error that carries its own message, an
    // alternative message and parameters. Only the message text may reach the user.
    run.StartServer(R"({"errors": [{"component": "CLIENTUPDATE", "action": "compare_files", "code": 1234,
        "message": "Обновление запрещено администратором", "altermsg": "policy", "params": "p"}]})");
    run.MakeInstallation();
    QFile::remove(run.Inst() + "/Doc0.BPL");

    ASSERT_EQ(run.RunUpdater({"/UPDATEMODE"}), esServerError);

    // The separator is ". \n\r", in that order. Recorded turns it into a literal "\n\r" in the
    // record.
    const QString text = "Ошибка в процессе обновления. \n\rТекст ошибки: Обновление запрещено администратором";
    EXPECT_EQ(run.UiRecord(), QStringList{"MESSAGEBOX 10 " + Recorded(text)});
    const QString log = run.Log();
    EXPECT_TRUE(log.contains(" " + text + "\r\n")) << log.toStdString();
    // No "<ERROR" appears in the log, so the server's XML error reply is never copied there.
    EXPECT_FALSE(log.contains("<ERROR")) << log.toStdString();
    EXPECT_FALSE(QFile::exists(run.Inst() + "/Doc0.BPL"));
    EXPECT_EQ(run.CorvaneStarts(1).size(), 1); // the client starts anyway
}

// When the /INI file does not exist, the run ends with a plain 1 rather than a status from
// ExitStatus, after a single EXCEPTION entry that quotes the path.
TEST_F(UpdateModeTest, MissingConfigurationEndsWithExitCodeOne)
{
    run.StartServer();
    run.MakeInstallation();
    ASSERT_EQ(run.RunUpdater({"/UPDATEMODE", "/INI:" + run.Path("nowhere.ini")}), 1);
    ASSERT_EQ(run.UiRecord().size(), 1);
    EXPECT_EQ(run.UiRecord()[0], "EXCEPTION Не найден файл параметров \"" + run.Path("nowhere.ini") + "\"");
}

// A second UpdaterRun acts as the update server and holds its own reference, with a distinct
// Grid3.BPL. The main server's answer carries the parameters text that points to the update side's
// URL, so the new Grid3.BPL proves the files came from there.
TEST_F(UpdateModeTest, SwitchesToTheUpdateServerAndBack)
{
    UpdaterRun updateSide;
    updateSide.StartServer();
    UpdaterRun::WriteFile(updateSide.Ref() + "/Grid3.BPL", "from the update server");
    run.StartServer(
        QStringLiteral(R"({"clientupdate": {"updater_params_ini": "[SERVER]\r\nServerMode=HTTP\r\n[HTTP]\r\nURL=%1"}})")
            .arg(updateSide.Server().Url()));
    run.MakeInstallation();

    ASSERT_EQ(run.RunUpdater({"/UPDATEMODE"}), 0);

    EXPECT_EQ(UpdaterRun::ReadFile(run.Inst() + "/Grid3.BPL"), "from the update server");
    const QString log = run.Log();
    // The log order must be: switch to the update server, synchronize, then switch back to the
    // main server.
    EXPECT_LT(log.indexOf("Switching to update server.."), log.indexOf("Synchronize..."));
    EXPECT_LT(log.indexOf("Synchronize..."), log.indexOf("Switching back to main server.."));
}

TEST_F(UpdateModeTest, FaultInTheMiddleKeepsTheInstallationAndReusesFinishedDownloads)
{
    // The second chunk of Exact200000.bin fails; Exact100000.bin comes first.
    run.StartServer(R"({"faults": [{"method": "job_process", "component": "CLIENTUPDATE", "action": "get_file",
        "file_name": "\\Data\\Big\\Exact200000.bin", "fault": "http500", "skip": 1, "count": 1}]})");
    run.MakeInstallation();
    const QString inst = run.Inst();
    UpdaterRun::WriteFile(inst + "/Data/Big/Exact100000.bin", "old");
    UpdaterRun::WriteFile(inst + "/Data/Big/Exact200000.bin", "old too");
    QFile::remove(inst + "/Doc0.BPL");
    // The snapshot is taken before the run, so a comparison afterwards shows whether the
    // installation itself was touched.
    const auto before = UpdaterRun::Snapshot(inst);

    ASSERT_EQ(run.RunUpdater({"/UPDATEMODE"}), esServerError);

    auto after = UpdaterRun::Snapshot(inst);
    // Exact100000.bin finished downloading before the fault. Its staged copy stays beside the
    // installed file instead of being thrown away.
    const QString leftover = "Data/Big/Exact100000.bin.~new";
    ASSERT_TRUE(after.contains(leftover));
    EXPECT_EQ(UpdaterRun::ReadFile(inst + "/" + leftover),
              UpdaterRun::ReadFile(run.Ref() + "/Data/Big/Exact100000.bin"));
    // Apart from the entries that Without drops, the installation matches its state before the
    // run, so the failure replaced nothing.
    EXPECT_EQ(UpdaterRun::Without(after), before);
    ASSERT_FALSE(run.UiRecord().isEmpty());
    EXPECT_EQ(run.UiRecord()[0],
              "MESSAGEBOX 10 Ошибка в процессе обновления. \\n\\rТекст ошибки: HTTP/1.1 500 Internal Server Error");
    EXPECT_EQ(run.CorvaneStarts(1).size(), 1); // the client starts anyway

    // Next run: every get_file of the finished file would fail, so success
    // shows that the leftover was committed without fetching it again.
    run.StartServer(R"({"faults": [{"method": "job_process", "component": "CLIENTUPDATE", "action": "get_file",
        "file_name": "\\Data\\Big\\Exact100000.bin", "fault": "http500"}]})");
    // The restarted emulator has a new URL, so the settings are rewritten to reach it.
    run.WriteIni(run.Server().Url());
    ASSERT_EQ(run.RunUpdater({"/UPDATEMODE"}), 0);
    // The one entry is the first run's message box. The successful second run adds none.
    EXPECT_EQ(run.UiRecord().size(), 1) << run.UiRecord().join("\n").toStdString();
    EXPECT_EQ(UpdaterRun::ReadFile(inst + "/Data/Big/Exact100000.bin"),
              UpdaterRun::ReadFile(run.Ref() + "/Data/Big/Exact100000.bin"));
    EXPECT_EQ(UpdaterRun::ReadFile(inst + "/Data/Big/Exact200000.bin"),
              UpdaterRun::ReadFile(run.Ref() + "/Data/Big/Exact200000.bin"));
    EXPECT_FALSE(QFile::exists(inst + "/" + leftover));
}

TEST_F(UpdateModeTest, HostileFileNamesFailTheUpdateBeforeAnythingIsWritten)
{
    // The emulator's compare_files answer names files with hostile paths. The expected message
    // cites "..\..\x" being refused for its relative part.
    run.StartServer(R"({"faults": [{"method": "job_process", "component": "CLIENTUPDATE", "action": "compare_files",
        "fault": "hostile_names"}]})");
    run.MakeInstallation();
    QFile::remove(run.Inst() + "/Doc0.BPL");
    // The snapshot covers the whole run folder, not only the installation, so a write outside it
    // would also be noticed.
    const auto before = UpdaterRun::Snapshot(run.Path(""));

    ASSERT_EQ(run.RunUpdater({"/UPDATEMODE"}), esServerError);

    auto after = UpdaterRun::Snapshot(run.Path(""));
    // Only entries under inst/ are compared, and record files are left out because every run
    // writes to them.
    for (const QString& key : after.keys())
        if (!key.startsWith("inst/") || key.startsWith("data/") || key.endsWith(".record"))
            after.remove(key);
    for (auto it = after.begin(); it != after.end(); ++it)
        EXPECT_EQ(before.value(it.key()), it.value()) << it.key().toStdString();
    // Equal counts show that no file appeared under inst/. The loop above has already checked that
    // every remaining file kept its content.
    EXPECT_EQ(after.size(), before.keys().filter(QRegularExpression("^inst/")).size());
    ASSERT_EQ(run.UiRecord().size(), 1);
    EXPECT_EQ(run.UiRecord()[0], "MESSAGEBOX 10 " + Recorded("Ошибка в процессе обновления. \n\rТекст ошибки: "
                                                             "Invalid file path \"..\\..\\x\": relative part"));
    EXPECT_EQ(run.CorvaneStarts(1).size(), 1);
}

TEST_F(UpdateModeTest, WaitsForTheRequestingProcess)
{
    run.StartServer();
    run.MakeInstallation();
    QFile::remove(run.Inst() + "/Doc0.BPL");
    QProcess root;
    // A sleeping process stands in for the process that asked for the update and keeps running for
    // two seconds.
    root.start("sleep", {"2"});
    ASSERT_TRUE(root.waitForStarted());

    // The updater gets that process's ID and has to wait for it before it updates.
    ASSERT_EQ(run.RunUpdater({"/ROOTPROCESS:" + QString::number(root.processId()), "/UPDATEMODE"}), 0);

    // The updater only went on once the process had ended.
    EXPECT_TRUE(root.waitForFinished(0) || root.state() == QProcess::NotRunning);
    EXPECT_TRUE(QFile::exists(run.Inst() + "/Doc0.BPL"));
    EXPECT_TRUE(run.UiRecord().isEmpty());
}

TEST_F(UpdateModeTest, SecondUpdaterEndsSilently)
{
    run.StartServer();
    run.MakeInstallation();
    QProcess root;
    // Three seconds of sleep keeps the first updater waiting for its requesting process, so it
    // still holds its lock while the second one starts.
    root.start("sleep", {"3"});
    ASSERT_TRUE(root.waitForStarted());
    auto first = run.StartUpdater({"/ROOTPROCESS:" + QString::number(root.processId()), "/UPDATEMODE"});
    // The first one holds its lock once it logs its start.
    for (int i = 0; i < 500 && !run.Log().contains("Updater is starting.."); ++i)
        QThread::msleep(10);
    ASSERT_TRUE(run.Log().contains("Updater is starting.."));

    // The second updater ends with 0, and the log still holds one start message. Together these
    // show that it quit before logging anything.
    EXPECT_EQ(run.RunUpdater({"/UPDATEMODE"}), 0);
    EXPECT_EQ(run.Log().count("Updater is starting.."), 1);

    // The first updater goes on once the sleep ends and must finish within 60 seconds. It starts
    // the client once.
    ASSERT_TRUE(first->waitForFinished(60000));
    EXPECT_EQ(first->exitCode(), 0);
    EXPECT_EQ(run.CorvaneStarts(1).size(), 1);
}

TEST_F(UpdateModeTest, SettingsCarryOverFromAnEarlierClientVersion)
{
    run.StartServer();
    run.MakeInstallation();
    // Corvane is version 2.45: 2.44 is missing, 2.43 holds the settings.
    qputenv("XDG_CONFIG_HOME", run.Path("config").toUtf8());
    {
        Registry reg;
        // The settings are written only under the 2.43 key. The 2.44 key is never made.
        ASSERT_TRUE(reg.OpenKey("\\Software\\Ostrel\\ClientUpdater\\2.43\\Updater", true));
        reg.WriteString("ExPathes", "carried");
        reg.CloseKey();
    }
    ASSERT_EQ(run.RunUpdater({"/UPDATEMODE"}), 0);
    Registry reg;
    ASSERT_TRUE(reg.OpenKey("\\Software\\Ostrel\\ClientUpdater\\2.45\\Updater", false));
    EXPECT_EQ(reg.ReadString("ExPathes"), "carried");
    reg.CloseKey();
    // The old version's key stays after the carry-over, so the settings are copied, not moved.
    EXPECT_TRUE(reg.KeyExists("\\Software\\Ostrel\\ClientUpdater\\2.43\\Updater"));
}

TEST_F(UpdateModeTest, ClientStartsTheUpdaterAsTheRealClientDoes)
{
    run.StartServer();
    run.MakeInstallation();
    QFile::remove(run.Inst() + "/Doc0.BPL");
    QProcess client;
    client.setProcessEnvironment(run.Environment());
    // The client program itself is asked to start the updater, the way it does in real use.
    client.start(run.Inst() + "/Corvane", {"--start-updater", "/PREFIX:x"});
    ASSERT_TRUE(client.waitForFinished(10000));

    // Two starts are awaited for up to 60 seconds: the first is the call made here, the second is
    // the restart after the update.
    const QStringList starts = run.CorvaneStarts(2, 60000);
    ASSERT_EQ(starts.size(), 2);
    EXPECT_EQ(Fields(starts[0]), "--start-updater\t/PREFIX:x");
    // The restart keeps /PREFIX:x and gains /ROOTPROCESS with the client's process ID, so the
    // updater waited for the client before it restarted it.
    EXPECT_TRUE(QRegularExpression("^/PREFIX:x\t/ROOTPROCESS:\\d+\t/AFTERUPDATE$").match(Fields(starts[1])).hasMatch())
        << Fields(starts[1]).toStdString();
    EXPECT_TRUE(QFile::exists(run.Inst() + "/Doc0.BPL"));
}

TEST_F(UpdateModeTest, EndOfSessionIsLoggedAndEndsTheProgram)
{
    run.StartServer();
    run.MakeInstallation();
    QProcessEnvironment env = run.Environment();
    env.remove("OST_UPDATER_UNATTENDED"); // the settings window stays open
    QProcess updater;
    updater.setProcessEnvironment(env);
    // Without arguments and without the unattended variable, the updater stays in its settings
    // window until a signal arrives.
    updater.start(run.Inst() + "/updater", QStringList{});
    ASSERT_TRUE(updater.waitForStarted());
    // The loop polls every 10 ms, at most 1000 times, until the updater has logged its start. A
    // signal sent too early could arrive before any handler exists.
    for (int i = 0; i < 1000 && !run.Log().contains("Updater is starting.."); ++i)
        QThread::msleep(10);
    // On Unix QProcess::terminate sends SIGTERM, which stands in for the end of the session.
    updater.terminate();
    ASSERT_TRUE(updater.waitForFinished(30000));
    // A normal exit with code 0 shows that the updater handled the signal and closed down, rather
    // than being killed by it.
    EXPECT_EQ(updater.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(updater.exitCode(), 0);
    const QString log = run.Log();
    EXPECT_TRUE(log.contains("System shutdown signal received.")) << log.toStdString();
    EXPECT_TRUE(log.contains("ClientUpdater Client 2.45.0.0 successfully quitted."));
    EXPECT_TRUE(log.contains("Connection close: ok"));
}

} // namespace
