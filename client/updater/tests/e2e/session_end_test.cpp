// The end of the user's session (SIGTERM, SIGHUP) reaches the real updater
// in each of the places where it waits: a message box, the settings window,
// the requesting process, a server that stops answering while files arrive
// or before anything is shown. Each time the program ends at once, with the
// two lines of the session's end as the last lines of its log, without
// starting the client and with the installation as it was.
#include "client/updater/shell/ExitStatus.h"
#include "client/updater/tests/e2e/support/UpdaterRun.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>

namespace {

struct TSituation {
    const char* name;
    const char* scenario; // the emulator's; empty: none
    bool serverDown;
    bool attended;      // windows and boxes wait for a user
    bool rootProcess;   // "/ROOTPROCESS" names a process that goes on running
    const char* marker; // the log text after which the signal comes
    int signal;
};

class SessionEndTest : public ::testing::TestWithParam<TSituation> {
protected:
    UpdaterRun run;
};

TEST_P(SessionEndTest, EndsTheUpdaterAtOnce)
{
    const TSituation& s = GetParam();
    run.StartServer(QString::fromUtf8(s.scenario));
    run.MakeInstallation();
    const QString inst = run.Inst();
    UpdaterRun::WriteFile(inst + "/Grid3.BPL", "an older version");
    QFile::remove(inst + "/Doc0.BPL");
    if (s.serverDown)
        run.Server().Stop();
    const auto before = UpdaterRun::Snapshot(inst);

    QProcess root;
    QStringList arguments{"/UPDATEMODE"};
    if (s.rootProcess) {
        root.start("sleep", {"60"});
        ASSERT_TRUE(root.waitForStarted());
        arguments << "/ROOTPROCESS:" + QString::number(root.processId());
    }
    QProcessEnvironment env = run.Environment();
    if (s.attended)
        env.remove("OST_UPDATER_UNATTENDED");
    QProcess updater;
    updater.setProcessEnvironment(env);
    updater.setProcessChannelMode(QProcess::ForwardedChannels);
    updater.start(inst + "/updater", arguments);
    ASSERT_TRUE(updater.waitForStarted());
    QString marker = QString::fromUtf8(s.marker);
    if (marker.contains("%1"))
        marker = marker.arg(inst);
    for (int i = 0; i < 3000 && !run.Log().contains(marker); ++i)
        QThread::msleep(10);
    ASSERT_TRUE(run.Log().contains(marker)) << run.Log().toStdString();
    QElapsedTimer sinceSignal;
    sinceSignal.start();
    ::kill(pid_t(updater.processId()), s.signal);

    // Far sooner than the requesting process or the stalled server would let it.
    ASSERT_TRUE(updater.waitForFinished(15000));
    std::printf("%s: ended %lld ms after the signal\n", s.name, static_cast<long long>(sinceSignal.elapsed()));
    root.kill();
    root.waitForFinished();
    EXPECT_EQ(updater.exitStatus(), QProcess::NormalExit);
    // An update that the end of the session cut short.
    EXPECT_EQ(updater.exitCode(), esCancelled);
    const QStringList log = run.LogLines();
    ASSERT_GE(log.size(), 2);
    EXPECT_EQ(log.mid(log.size() - 2),
              (QStringList{"System shutdown signal received.", "ClientUpdater Client 2.45.0.0 successfully quitted."}))
        << run.Log().toStdString();
    EXPECT_TRUE(run.CorvaneStarts(1, 500).isEmpty());
    // No message and no settings window for an ending session.
    for (const QString& line : run.UiRecord())
        EXPECT_FALSE(line.contains("Ошибка в процессе обновления") || line == "SETTINGS WINDOW") << line.toStdString();
    EXPECT_EQ(UpdaterRun::Without(UpdaterRun::Snapshot(inst), {".~new", ".~part"}), before);
}

INSTANTIATE_TEST_SUITE_P(
    Situations, SessionEndTest,
    ::testing::Values(
        // The connection's failure is logged just before its message box opens.
        TSituation{"MessageBoxOpen", "", true, true, false, "Нет соединения с сервером приложений.", SIGTERM},
        TSituation{"SettingsWindowOpen", "", false, true, false, "Updater is starting..", SIGHUP},
        TSituation{"WaitingForTheRequestingProcess", "", false, false, true, "Controller stopping...", SIGTERM},
        TSituation{"FilesArrivingFromAStalledServer",
                   R"({"faults": [{"method": "job_process", "component": "CLIENTUPDATE", "action": "get_file",
                       "file_name": "\\Grid3.BPL", "fault": "stall", "stall_ms": 120000}]})",
                   false, false, false, "Копируется файл: %1/Grid3.BPL", SIGTERM},
        TSituation{"ConnectingToAStalledServer",
                   R"({"faults": [{"method": "job_process", "component": "CLIENTUPDATE",
                       "action": "get_resource_description", "fault": "stall", "stall_ms": 120000}]})",
                   false, false, false, "Updater is starting..", SIGHUP}),
    [](const ::testing::TestParamInfo<TSituation>& AInfo) { return std::string(AInfo.param.name); });

} // namespace
