// The settings window in-process: its list of resources, the enabling rules,
// Cancel, Return, OK with an unreachable server, settings that cannot be
// saved, and a server that drops the session.
#include "client/updater/shell/InstanceSignal.h"
#include "client/updater/shell/MainForm.h"
#include "client/updater/engine/SessionEnd.h"
#include "client/updater/engine/UpdaterParams.h"
#include "client/updater/tests/e2e/support/TextPattern.h"
#include "common/IniFile.h"
#include "common/ScriptedUserInterface.h"
#include "server_client/NServer.h"
#include "tools/testkit/AppServerProcess.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace {

// While it lives, no file of this process can be written (as on a full
// disk), whoever runs the test.
struct TNoFileWrites {
    // Exceeding RLIMIT_FSIZE raises SIGXFSZ, which by default ends the process. With the signal
    // ignored, the write fails instead. Only the soft limit drops to 0; the hard limit stays, so
    // the destructor can raise the soft limit back without privileges.
    rlimit Saved{};
    TNoFileWrites()
    {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &Saved);
        const rlimit none{0, Saved.rlim_max};
        setrlimit(RLIMIT_FSIZE, &none);
    }
    ~TNoFileWrites() { setrlimit(RLIMIT_FSIZE, &Saved); }
};

// Each test gets a scripted interface that records messages instead of showing them, and freshly
// read updater parameters; TearDown clears both.
class SettingsWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Static because QApplication keeps references to argc and argv for its whole life; it is
        // created once per process.
        static int argc = 1;
        static char name[] = "settings_window_test";
        static char* argv[] = {name, nullptr};
        if (!QApplication::instance())
            new QApplication(argc, argv);
        ui = std::make_shared<ScriptedUserInterface>();
        SetUserInterface(ui);
        TUpdaterParams::Init();
    }
    void TearDown() override
    {
        SetUserInterface(nullptr);
        TUpdaterParams::Free();
    }
    std::shared_ptr<ScriptedUserInterface> ui;
};

// At start no kind is chosen, so OK waits for a choice. The share choice also needs a path; the
// CORBA choice needs nothing more.
TEST_F(SettingsWindowTest, ListsResourcesAndEnablesOkByTheRules)
{
    TMainForm form;
    form.show();
    EXPECT_EQ(form.windowTitle(), "Обновление клиентской части");
    EXPECT_EQ(form.size(), QSize(507, 206));
    // The built-in description: the required client line, greyed; UPDATER absent.
    ASSERT_EQ(form.lstList->count(), 2);
    EXPECT_EQ(form.lstList->item(0)->text(), "Конфигурация подключения");
    EXPECT_EQ(form.lstList->item(0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(form.lstList->item(1)->text(), "Клиентское приложение");
    EXPECT_EQ(form.lstList->item(1)->checkState(), Qt::Checked);
    EXPECT_FALSE(form.lstList->item(1)->flags() & Qt::ItemIsEnabled);
    EXPECT_EQ(form.CountChecked(), 1);

    // Kind 3: nothing checked, OK unavailable.
    EXPECT_EQ(form.CheckedKind(), 0);
    EXPECT_FALSE(form.btnOK->isEnabled());

    // The click lands at (5, 7), inside the radio button, as a user would click it.
    QTest::mouseClick(form.cmbShare, Qt::LeftButton, {}, QPoint(5, 7));
    EXPECT_TRUE(form.cmbShare->isChecked());
    EXPECT_TRUE(form.edtPath->isEnabled());
    EXPECT_FALSE(form.edtExPathes->isEnabled());
    EXPECT_FALSE(form.btnOK->isEnabled());
    QTest::keyClicks(form.edtPath, "/srv/client");
    EXPECT_TRUE(form.btnOK->isEnabled());

    form.cmbCORBA->click();
    EXPECT_FALSE(form.cmbShare->isChecked());
    EXPECT_FALSE(form.edtPath->isEnabled());
    EXPECT_TRUE(form.btnOK->isEnabled());

    // The optional line checked and unchecked again: the required one still counts.
    form.lstList->item(0)->setCheckState(Qt::Checked);
    EXPECT_EQ(form.CountChecked(), 2);
    form.lstList->item(0)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(form.CountChecked(), 1);
    EXPECT_TRUE(form.btnOK->isEnabled());
}

// The form lives in its own scope and is destroyed before the parameters are read again. The kind
// is still 3 and ExPathes is empty, which shows that the typed "/a;/b" was never stored.
TEST_F(SettingsWindowTest, CancelWritesNothing)
{
    {
        TMainForm form;
        form.show();
        form.cmbExPathes->click();
        QTest::keyClicks(form.edtExPathes, "/a;/b");
        QTest::mouseClick(form.btnCancel, Qt::LeftButton);
        EXPECT_FALSE(form.isVisible());
    }
    TUpdaterParams::Init();
    EXPECT_EQ(UpdaterParams()._UpdateKind(), 3);
    EXPECT_EQ(UpdaterParams().ExPathes(), "");
}

// The save fails under TNoFileWrites; the message holds the registry file's path under
// XDG_CONFIG_HOME. Exactly one box, with OK and an error icon, must be shown. The window must stay
// visible with OK enabled, and no override cursor may be left behind.
TEST_F(SettingsWindowTest, SettingsThatCannotBeSavedAreShownAndTheWindowStaysUsable)
{
    TMainForm form;
    form.show();
    form.cmbShare->click();
    QTest::keyClicks(form.edtPath, "/srv/client");
    {
        TNoFileWrites full;
        QTest::mouseClick(form.btnOK, Qt::LeftButton);
    }
    const QString hive = qEnvironmentVariable("XDG_CONFIG_HOME") + "/ostrel/registry/HKCU.sqlite3";
    EXPECT_EQ(ui->Texts(), QStringList{"Не удалось сохранить параметры обновления.\r\rRegistry file \"" + hive +
                                       "\": COMMIT: disk I/O error"})
        << ui->Texts().join("\n").toStdString();
    ASSERT_EQ(ui->Shown().size(), 1u);
    EXPECT_EQ(ui->Shown()[0].Type, int(MB_OK | MB_ICONERROR));
    // Nothing ran; the window is as it was and takes the next click.
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.btnOK->isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    QTest::mouseClick(form.btnCancel, Qt::LeftButton);
    EXPECT_FALSE(form.isVisible());
}

// With OK disabled, Return must show nothing. Three widgets times two keys make six presses, and
// each must give exactly one message, the failed save, while the window stays open.
TEST_F(SettingsWindowTest, ReturnPressesTheFocusedButtonOrOk)
{
    TMainForm form;
    form.show();
    form.activateWindow();
    // OK unavailable: Return does nothing.
    form.cmbShare->click();
    QTest::keyClick(form.edtPath, Qt::Key_Return);
    EXPECT_TRUE(ui->Texts().isEmpty());
    QTest::keyClicks(form.edtPath, "/srv/client");
    // From a field, a radio button or the list, Return and Enter press OK
    // (here its save fails, which shows that it ran).
    for (QWidget* from : {static_cast<QWidget*>(form.edtPath), static_cast<QWidget*>(form.cmbShare),
                          static_cast<QWidget*>(form.lstList)}) {
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
            ui->Clear();
            {
                TNoFileWrites full;
                QTest::keyClick(from, key);
            }
            EXPECT_EQ(ui->Texts().size(), 1) << from->objectName().toStdString() << " " << key;
            EXPECT_TRUE(form.isVisible());
        }
    }
    // On Cancel, Return presses Cancel.
    ui->Clear();
    QTest::keyClick(form.btnCancel, Qt::Key_Return);
    EXPECT_TRUE(ui->Texts().isEmpty());
    EXPECT_FALSE(form.isVisible());
}

// The port is bound and released, so a connection there is refused. The expected text has "{ms}"
// where the elapsed time varies.
TEST_F(SettingsWindowTest, UnreachableServerKeepsTheWindowOpen)
{
    // A port that was free a moment ago: nobody answers there.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    const QString iniName = qEnvironmentVariable("XDG_CONFIG_HOME") + "/Tav2Clnt.ini";
    QFile ini(iniName);
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(QString("[SERVER]\r\nServerMode=HTTP\r\n[HTTP]\r\nURL=http://127.0.0.1:%1/\r\n").arg(port).toUtf8());
    ini.close();
    TMemIniFile config(iniName);
    DefaultServer()->Init(&config);

    TMainForm form;
    form.show();
    form.cmbCORBA->click();
    ASSERT_TRUE(form.btnOK->isEnabled());
    QTest::mouseClick(form.btnOK, Qt::LeftButton);

    const QStringList texts = ui->Texts();
    ASSERT_EQ(texts.size(), 1) << texts.join("\n").toStdString();
    // The error's own text, whole; never the server's XML.
    const QRegularExpression whole = WholeText(QString("Не удалось подключиться к серверу приложения. \r\r"
                                                       "Нет соединения с сервером приложений.\n\nSocket Error # 10061\n"
                                                       "Failed to connect to 127.0.0.1 port %1 after {ms} ms: Couldn't "
                                                       "connect to server")
                                                   .arg(port));
    EXPECT_TRUE(whole.match(texts[0]).hasMatch()) << texts[0].toStdString();
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.btnOK->isEnabled());
    // The choice was saved before the attempt.
    EXPECT_EQ(UpdaterParams()._UpdateKind(), 2);
    DefaultServer()->Done();
}

// The emulator answers get_resource_description with error 8. Once the session-end handler is
// installed, OK must close the window with no message and record a session-end request. The hook
// and the request are cleared afterwards so later tests in the process start without them.
TEST_F(SettingsWindowTest, LostSessionClosesTheWindowWithoutAMessage)
{
    QTemporaryDir dir;
    QFile scenario(dir.filePath("scenario.json"));
    ASSERT_TRUE(scenario.open(QIODevice::WriteOnly));
    scenario.write(R"({"errors": [{"component": "CLIENTUPDATE", "action": "get_resource_description", "code": 8,
                                   "message": "Сессия не найдена"}]})");
    scenario.close();
    AppServerOptions options;
    options.root = dir.path();
    options.scenario = scenario.fileName();
    // The emulator process lives on the stack and serves the temporary folder until the test ends.
    AppServerProcess server(options);
    QFile ini(dir.filePath("Tav2Clnt.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(("[SERVER]\r\nServerMode=HTTP\r\n[HTTP]\r\nURL=" + server.Url() + "\r\n").toUtf8());
    ini.close();
    TMemIniFile config(ini.fileName());
    DefaultServer()->Init(&config);
    // As the program does first thing: the session's loss ends it.
    InstallSessionEndHandler();

    TMainForm form;
    form.show();
    form.cmbCORBA->click();
    QTest::mouseClick(form.btnOK, Qt::LeftButton);

    EXPECT_TRUE(ui->Texts().isEmpty()) << ui->Texts().join("\n").toStdString();
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(SessionEndRequested());
    RemoveShutdownHook();
    ResetSessionEnd();
    DefaultServer()->Done();
}

} // namespace
