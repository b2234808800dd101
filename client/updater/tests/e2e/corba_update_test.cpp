// The real updater program in update mode over CORBA: the installation's
// server-interface library, used from the private copy made at start-up,
// talks to the CORBA emulator in front of the HTTP one.
#include "client/updater/shell/ExitStatus.h"
#include "client/updater/tests/e2e/support/UpdaterRun.h"

#include "tools/testkit/CorbaAppServer.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// The root level of the reference plus the server-interface library, so the
// server also ships a new "hostbridge.so".
const char* const kScenario = R"({"clientupdate": {"resource_description":
  "<RESOURCELIST CAPTION=\"Список ресурсов\"><RESOURCE><RESOURCE NAME=\"CLIENT\" CAPTION=\"Клиентское приложение\" REQUIRED=\"1\"><ITEM><ITEM PATH=\"CORVANE\"/><ITEM PATH=\"HOSTBRIDGE.SO\"/><ITEM PATH=\"*.BPL\"/></ITEM></RESOURCE><RESOURCE NAME=\"DATA\" CAPTION=\"Справочные данные\" REQUIRED=\"1\"><ITEM><ITEM PATH=\"Data\\*\\*\\*\\*\"/></ITEM></RESOURCE></RESOURCE></RESOURCELIST>"}})";

TEST(CorbaUpdateTest, UpdatesOverCorbaThroughThePrivateLibraryCopy)
{
    UpdaterRun run;
    const QString bridge = QDir(qEnvironmentVariable("OST_BIN_DIR")).filePath("hostbridge.so");
    UpdaterRun::WriteFile(run.Ref() + "/hostbridge.so", "the next server-interface library");
    UpdaterRun::WriteFile(run.Path("scenario.json"), kScenario);
    CorbaAppServerOptions options;
    options.http.root = run.Ref();
    options.http.scenario = run.Path("scenario.json");
    CorbaAppServer corba(options);

    run.MakeInstallation(corba.Http()->Url());
    const QString inst = run.Inst();
    // Only the CORBA front end is named: nothing can reach the HTTP emulator directly.
    UpdaterRun::WriteFile(
        inst + "/Tav2Clnt.ini",
        QStringLiteral("[SERVER]\r\nServerMode=CORBA\r\n[CORBA]\r\nServer=%1\r\n").arg(corba.Address()).toUtf8());
    QFile::remove(inst + "/hostbridge.so");
    ASSERT_TRUE(QFile::copy(bridge, inst + "/hostbridge.so"));
    QFile::remove(inst + "/Doc0.BPL");
    QFile::remove(inst + "/Data/Big/Odd250001.BIN"); // more than one chunk
    UpdaterRun::WriteFile(inst + "/Grid3.BPL", "changed");
    UpdaterRun::WriteFile(inst + "/Extra.bpl", "not in the reference");

    // The loader's record of the libraries the updater opens shows which
    // file of the server-interface library is in use.
    QProcessEnvironment env = run.Environment();
    env.insert("LD_DEBUG", "files");
    env.insert("LD_DEBUG_OUTPUT", run.Path("loader"));
    QProcess updater;
    updater.setProcessEnvironment(env);
    updater.setProcessChannelMode(QProcess::ForwardedChannels);
    updater.start(inst + "/updater", {"/ROOTPROCESS:0", "/UPDATEMODE"});
    ASSERT_TRUE(updater.waitForStarted());
    const qint64 pid = updater.processId();
    ASSERT_TRUE(updater.waitForFinished(120000));
    ASSERT_EQ(updater.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(updater.exitCode(), 0);

    EXPECT_TRUE(run.UiRecord().isEmpty()) << run.UiRecord().join("\n").toStdString();
    for (const char* name : {"Doc0.BPL", "Data/Big/Odd250001.BIN", "Grid3.BPL"})
        EXPECT_EQ(UpdaterRun::ReadFile(inst + "/" + name), UpdaterRun::ReadFile(run.Ref() + "/" + name)) << name;
    EXPECT_FALSE(QFile::exists(inst + "/Extra.bpl"));
    // The library in use stays; the server's one lands beside it.
    EXPECT_EQ(UpdaterRun::ReadFile(inst + "/hostbridge.so"), UpdaterRun::ReadFile(bridge));
    EXPECT_EQ(UpdaterRun::ReadFile(inst + "/_hostbridge.so"), "the next server-interface library");
    QDirIterator leftovers(inst, {"*.~new", "*.~del"}, QDir::Files, QDirIterator::Subdirectories);
    EXPECT_FALSE(leftovers.hasNext()) << leftovers.next().toStdString();

    const QStringList starts = run.CorvaneStarts(1);
    ASSERT_EQ(starts.size(), 1);
    EXPECT_EQ(starts[0].section('\t', 1), "/ROOTPROCESS:0\t/AFTERUPDATE");

    const QString log = run.Log();
    EXPECT_TRUE(log.contains("Changed files: 5")) << log.toStdString();
    EXPECT_TRUE(log.contains("Connection close: ok"));

    // The copy was loaded, never the installed file, and is gone afterwards.
    const QString loader = QString::fromUtf8(UpdaterRun::ReadFile(run.Path("loader.%1").arg(pid)));
    const QRegularExpression copyLoaded("file=(" + QRegularExpression::escape(run.Path("tmp")) +
                                        R"(/ostrel-\w+/hostbridge\.so\.!!!) )");
    const QRegularExpressionMatch match = copyLoaded.match(loader);
    ASSERT_TRUE(match.hasMatch()) << loader.left(4000).toStdString();
    EXPECT_FALSE(QFile::exists(match.captured(1)));
    EXPECT_FALSE(loader.contains(inst + "/hostbridge.so")) << loader.toStdString();
    EXPECT_TRUE(QDir(run.Path("tmp")).isEmpty());
}

TEST(CorbaUpdateTest, AServerFrozenMidDownloadEndsTheUpdateAtTheStallLimit)
{
    UpdaterRun run;
    // The second chunk of Exact200000.bin gets no answer for ten minutes.
    UpdaterRun::WriteFile(run.Path("scenario.json"), R"({"faults": [{"method": "job_process",
        "component": "CLIENTUPDATE", "action": "get_file", "file_name": "\\Data\\Big\\Exact200000.bin",
        "fault": "stall", "stall_ms": 600000, "skip": 1, "count": 1}]})");
    CorbaAppServerOptions options;
    options.http.root = run.Ref();
    options.http.scenario = run.Path("scenario.json");
    CorbaAppServer corba(options);
    run.MakeInstallation(corba.Http()->Url());
    const QString inst = run.Inst();
    UpdaterRun::WriteFile(inst + "/Tav2Clnt.ini",
                          QStringLiteral("[SERVER]\r\nServerMode=CORBA\r\n[CORBA]\r\nServer=%1\r\n"
                                         "StallTimeout=1\r\n")
                              .arg(corba.Address())
                              .toUtf8());
    ASSERT_TRUE(
        QFile::copy(QDir(qEnvironmentVariable("OST_BIN_DIR")).filePath("hostbridge.so"), inst + "/hostbridge.so"));
    QFile::remove(inst + "/Doc0.BPL");
    UpdaterRun::WriteFile(inst + "/Data/Big/Exact200000.bin", "old");
    const auto before = UpdaterRun::Snapshot(inst);

    // Update mode: the error is shown, the client starts anyway.
    ASSERT_EQ(run.RunUpdater({"/ROOTPROCESS:0", "/UPDATEMODE"}), esConnection);

    // Nothing replaced or deleted (downloads wait beside their files as ".~new").
    EXPECT_EQ(UpdaterRun::Without(UpdaterRun::Snapshot(inst)), before);
    EXPECT_EQ(
        run.UiRecord(),
        QStringList{QStringLiteral("MESSAGEBOX 10 Ошибка в процессе обновления. \\n\\rТекст ошибки: Нет соединения с "
                                   "сервером приложений.\\n\\nNo reply from %1 within 1 s")
                        .arg(corba.Address())});
    EXPECT_EQ(run.CorvaneStarts(1).size(), 1);
}

} // namespace
