/*
 * Holds the updater's settings window and the program's main sequence. TMainForm shows the update
 * kind (share, server or extended share list) with its paths, and a list of components whose
 * required entries are fixed as checked. OK saves the settings into UpdaterParams, connects if
 * needed and calls RunUpdate. Start runs once per process: it installs the session-end handling,
 * takes the updater lock, recovers an interrupted update and connects to the server. It then
 * either updates at once or shows the window, and maps the outcome to the exit status. Cleanup
 * runs through TFinally objects, in reverse order of their creation.
 */
#include "client/updater/shell/MainForm.h"

#include "client/updater/shell/ClientStart.h"
#include "client/updater/shell/Controller.h"
#include "client/updater/shell/InstanceSignal.h"
#include "client/updater/engine/ProgramSettings.h"
#include "client/updater/engine/SessionEnd.h"
#include "client/updater/shell/SilentRun.h"
#include "client/updater/engine/UpdateRecovery.h"
#include "client/updater/engine/UpdateFromServer.h"
#include "client/updater/shell/UnattendedRun.h"
#include "client/updater/engine/UpdaterParams.h"
#include "common/CatchAtEdge.h"
#include "common/ClientIniParams.h"
#include "common/ComObjects.h"
#include "common/Dialogs.h"
#include "common/ENError.h"
#include "common/Log.h"
#include "common/ParamStr.h"
#include "common/UserInterface.h"
#include "common/XmlElement.h"
#include "platform/KnownFolders.h"
#include "server_client/NServer.h"
#include "server_client/NServerError.h"
#include "ui/UiHelpers.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <utility>

namespace {

const QString Title = QStringLiteral("Обновление клиентской части");

// Runs its action when the scope ends, by every path.
struct TFinally {
    std::function<void()> action;
    ~TFinally()
    {
        // Only std::exception is caught here, because an exception leaving a destructor during
        // unwinding would end the program.
        try {
            action();
        } catch (const std::exception& e) {
            LogException(e);
        }
    }
};

} // namespace

TMainForm::TMainForm(QWidget* parent) : QWidget(parent)
{
    setWindowTitle(Title);
    // The size is fixed because the child widgets below are placed at absolute coordinates, not
    // through layouts.
    setFixedSize(507, 206);
    // The stand-in for the designed 8-point face at height 10, the same on
    // every desktop, so the widths below hold wherever the window opens.
    QFont f = UiFont();
    f.setPixelSize(10);
    setFont(f);

    grpType = new QGroupBox(QStringLiteral("Тип обновления"), this);
    grpType->setGeometry(6, 6, 292, 168);
    cmbShare = new QRadioButton(QStringLiteral("Общая папка"), grpType);
    cmbShare->setGeometry(8, 19, 96, 14);
    lblPath = new QLabel(QStringLiteral("Полный путь"), grpType);
    lblPath->setGeometry(21, 38, 72, 13);
    edtPath = new QLineEdit(grpType);
    edtPath->setGeometry(98, 35, 184, 21);
    lblPath->setBuddy(edtPath);
    cmbCORBA = new QRadioButton(QStringLiteral("Удаленное соединение"), grpType);
    cmbCORBA->setGeometry(8, 73, 148, 13);
    cmbExPathes = new QRadioButton(QStringLiteral("Расширенный список"), grpType);
    cmbExPathes->setGeometry(8, 118, 140, 13);
    lblExPathes = new QLabel(QStringLiteral("Список путей"), grpType);
    lblExPathes->setGeometry(20, 137, 75, 13);
    edtExPathes = new QLineEdit(grpType);
    edtExPathes->setGeometry(98, 134, 184, 21);
    lblExPathes->setBuddy(edtExPathes);
    // No button checked is a valid state (kind 0 or 3).
    for (QRadioButton* b : {cmbShare, cmbCORBA, cmbExPathes})
        b->setAutoExclusive(false);

    grpList = new QGroupBox(QStringLiteral("Компоненты"), this);
    grpList->setGeometry(302, 6, 201, 168);
    lstList = new QListWidget(grpList);
    lstList->setGeometry(7, 18, 186, 140);

    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setGeometry(332, 182, 78, 20);
    btnOK->setToolTip(QStringLiteral("Принять изменения"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btnCancel->setGeometry(418, 182, 79, 20);
    btnCancel->setShortcut(Qt::Key_Escape);
    // Return on a focused button presses that button; anywhere else, OK
    // (keyPressEvent), as in a dialog.
    btnCancel->setAutoDefault(true);

    // Named as designed, so checks and messages about the window can name them.
    for (auto [w, name] : {std::pair<QWidget*, const char*>{grpType, "grpType"},
                           {cmbShare, "cmbShare"},
                           {lblPath, "lblPath"},
                           {edtPath, "edtPath"},
                           {cmbCORBA, "cmbCORBA"},
                           {cmbExPathes, "cmbExPathes"},
                           {lblExPathes, "lblExPathes"},
                           {edtExPathes, "edtExPathes"},
                           {grpList, "grpList"},
                           {lstList, "lstList"},
                           {btnOK, "btnOK"},
                           {btnCancel, "btnCancel"}})
        w->setObjectName(QLatin1String(name));

    setTabOrder(cmbShare, edtPath);
    setTabOrder(edtPath, cmbCORBA);
    setTabOrder(cmbCORBA, cmbExPathes);
    setTabOrder(cmbExPathes, edtExPathes);

    // Every handler runs through CatchAtEdge: no exception leaves a slot.
    for (QRadioButton* b : {cmbShare, cmbCORBA, cmbExPathes}) {
        // Clicking a checked button keeps it checked, so a user can move between kinds but never
        // back to none.
        connect(b, &QRadioButton::clicked, this, [this, b] {
            CatchAtEdge([&] {
                // Exclusive by hand, since none checked must stay possible.
                for (QRadioButton* other : {cmbShare, cmbCORBA, cmbExPathes})
                    if (other != b)
                        other->setChecked(false);
                b->setChecked(true);
                UpdateControls();
            });
        });
    }
    connect(edtPath, &QLineEdit::textChanged, this, [this] { CatchAtEdge([&] { UpdateControls(); }); });
    connect(edtExPathes, &QLineEdit::textChanged, this, [this] { CatchAtEdge([&] { UpdateControls(); }); });
    // itemChanged fires on each check-box flip, and the count of checked components follows it.
    connect(lstList, &QListWidget::itemChanged, this,
            [this](QListWidgetItem* AItem) { CatchAtEdge([&] { lstListClickCheck(AItem); }); });
    connect(btnOK, &QPushButton::clicked, this, [this] { CatchAtEdge([&] { OkActionExecute(); }); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { CatchAtEdge([&] { CancelActionExecute(); }); });

    // Called last, when every widget exists. Setting the radio buttons in code emits no clicked,
    // so the UpdateControls call at its end sets the enabled states.
    FormCreate();
}

void TMainForm::FormCreate()
{
    // At first FCountChecked counts only the required components; checking optional ones later
    // raises it through lstListClickCheck.
    FCountChecked = 0;
    TUpdaterParams& params = UpdaterParams();
    const int kind = params.UpdateKind();
    cmbShare->setChecked(kind == ukShare);
    cmbCORBA->setChecked(kind == ukServer);
    cmbExPathes->setChecked(kind == ukExShares);
    edtPath->setText(params.Path());
    edtExPathes->setText(params.ExPathes());

    // Signals are blocked while the list is filled. Otherwise each setCheckState would reach
    // lstListClickCheck and be counted again; an unchecked item, for example, would subtract one.
    const QSignalBlocker block(lstList);
    lstList->clear();
    TXmlNode data;
    params.GetResData(data);
    const TXmlNode root = LoadXMLElement(data.Xml());
    const TXmlNode list = FindChildElement(root, QStringLiteral("RESOURCE"));
    if (list) {
        // Entries are the RESOURCE children of the RESOURCE element under the root. Siblings with
        // other names are skipped by the check below.
        for (TXmlNode res = FindChildElement(list, QStringLiteral("RESOURCE")); res; res = NextSiblingElement(res)) {
            if (res.NodeName() != QLatin1String("RESOURCE"))
                continue;
            if (res.Attribute(QStringLiteral("NAME")).toString() == QLatin1String("UPDATER"))
                continue;
            auto* item = new QListWidgetItem(res.Attribute(QStringLiteral("CAPTION")).toString(), lstList);
            item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            item->setCheckState(Qt::Unchecked);
            // A required entry (REQUIRED="1") is checked and disabled, so the user cannot uncheck
            // it.
            if (res.Attribute(QStringLiteral("REQUIRED")).toString() == QLatin1String("1")) {
                item->setCheckState(Qt::Checked);
                item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
                ++FCountChecked;
            }
        }
    }
    UpdateControls();
}

int TMainForm::CheckedKind() const
{
    // Buttons are tested in this order, although the click handler leaves at most one of them
    // checked.
    if (cmbShare->isChecked())
        return ukShare;
    if (cmbCORBA->isChecked())
        return ukServer;
    if (cmbExPathes->isChecked())
        return ukExShares;
    return ukNone;
}

void TMainForm::aclPropertyUpdate()
{
    edtPath->setEnabled(cmbShare->isChecked());
    lblPath->setEnabled(cmbShare->isChecked());
    edtExPathes->setEnabled(cmbExPathes->isChecked());
    lblExPathes->setEnabled(cmbExPathes->isChecked());
}

void TMainForm::OkActionUpdate()
{
    // Example: the server kind with one required component enables OK. The share kind with an
    // empty path, or no component checked, disables it.
    btnOK->setEnabled(FCountChecked >= 1 &&
                      ((cmbShare->isChecked() && !edtPath->text().isEmpty()) || cmbCORBA->isChecked() ||
                       (cmbExPathes->isChecked() && !edtExPathes->text().isEmpty())));
}

void TMainForm::UpdateControls()
{
    aclPropertyUpdate();
    OkActionUpdate();
}

void TMainForm::lstListClickCheck(QListWidgetItem* AItem)
{
    // Each flip counts +1 when checked and -1 otherwise. Required items are disabled, so only
    // optional items move the count.
    FCountChecked += AItem->checkState() == Qt::Checked ? 1 : -1;
    UpdateControls();
}

void TMainForm::keyPressEvent(QKeyEvent* AEvent)
{
    if (AEvent->key() != Qt::Key_Return && AEvent->key() != Qt::Key_Enter) {
        QWidget::keyPressEvent(AEvent);
        return;
    }
    // Return and Enter never reach the base class; with OK disabled they do nothing.
    if (btnOK->isEnabled())
        btnOK->click();
}

void TMainForm::OkActionExecute()
{
    TUpdaterParams& params = UpdaterParams();
    try {
        // The chosen kind and both paths are saved together, including the path of a kind that is
        // not chosen.
        params.Set_UpdateKind(CheckedKind());
        params.SetPath(edtPath->text());
        params.SetExPathes(edtExPathes->text());
    } catch (const std::exception& e) {
        // A read-only or locked settings file, a full disk: nothing runs.
        LogException(e);
        UI().MessageBox(QStringLiteral("Не удалось сохранить параметры обновления.\r\r") + ExceptionMessage(e),
                        MB_OK | MB_ICONERROR);
        return;
    }
    btnOK->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    bool success = false;
    try {
        bool connected = true;
        // Only the server kind needs a connection here, and only when Start did not leave one
        // open.
        if (cmbCORBA->isChecked() && !DefaultServer()->Active()) {
            try {
                DefaultServer()->OpenNoBody();
                TUpdateFromServer::LoadParamsFromServer();
            } catch (const std::exception& e) {
                connected = false;
                // The server dropped the session and the program is ending.
                if (SessionEndRequested())
                    throw;
                // The heading depends on whether UpdaterParams has a connection file configured.
                const QString head = params.ConnectionIni().isEmpty()
                                         ? QStringLiteral("Не удалось подключиться к серверу приложения. ")
                                         : QStringLiteral("Не удалось подключиться к серверу обновлений.");
                UI().MessageBox(head + QStringLiteral("\r\r") + GetErrorMessage(e), MB_OK | MB_ICONERROR);
            }
        }
        if (connected) {
            // RunUpdate(true) shows the done message itself. Any error it raises has already been
            // shown or belongs to the session's end, so the catch below only leaves success false.
            RunUpdate(true);
            success = true;
        }
    } catch (const std::exception&) {
        // RunUpdate has shown it already.
    }
    // Reached on every path out of the try, so the cursor and the OK button's state are always
    // restored.
    QApplication::restoreOverrideCursor();
    UpdateControls();
    if (success) {
        // FUpdated lets Start report success once the window closes.
        FUpdated = true;
        close();
    }
}

void TMainForm::CancelActionExecute()
{
    close();
}

int TMainForm::Start()
{
    // Installed first, so a SIGTERM during start-up is already taken. unhook is destroyed last and
    // writes the session's end lines after all other cleanup.
    InstallSessionEndHandler();
    // The two lines of an ending session are written when the program really ends.
    TFinally unhook{[] {
        LogSessionEnd();
        RemoveShutdownHook();
    }};
    InitLogFolder(AppName);
    // When another updater holds the lock, the program ends with 0, before the log suffix, the
    // recovery or any connection.
    if (!AcquireUpdaterMutex())
        return 0;
    SetLogSuffix(GetParamValue(QStringLiteral("/PREFIX")));
    if (SilentReason() == TSilentReason::NoScreen)
        Report(NoScreenText);
    // Whatever an interrupted update left is put right before anything reads
    // the program's files, with or without a server or share to update from.
    RecoverInterruptedUpdate(ProgramFolder());
    // Only the application title: a display name would be appended to the
    // title of every other window (the progress window's among them).
    SetApplicationTitle(Title);
    // ClientStart gets the client's path, the same file that LaunchClient starts later.
    ClientStart(QDir(ProgramFolder()).filePath(ClientExeName));
    WriteLog(QStringLiteral("Updater is starting.."));

    // The server-interface library is used from a private copy so that the
    // update can replace the installed file.
    const QString bridge = QDir(ProgramFolder()).filePath(HostBridgeLibName);
    const QString bridgeCopy = QDir(UserTempFolder()).filePath(HostBridgeLibName + QStringLiteral(".!!!"));
    bool haveCopy = false;
    TFinally removeCopy{[&] {
        if (haveCopy)
            QFile::remove(bridgeCopy);
    }};
    if (QFileInfo::exists(bridge)) {
        // A copy left by an earlier run is removed first, since QFile::copy does not overwrite.
        // The copy is registered only if it was made.
        QFile::remove(bridgeCopy);
        haveCopy = QFile::copy(bridge, bridgeCopy);
        if (haveCopy)
            RegisterComLibrary(bridgeCopy);
    }

    UpdateMode = HasParam(QStringLiteral("/UPDATEMODE"));
    // The outcome is told by the exit status in update mode and silent runs.
    const bool tellOutcome = UpdateMode || SilentRun();
    // From here on, an ending session makes the guard thread exit with 5 (cancelled).
    if (tellOutcome)
        SetSessionEndExitCode(esCancelled);
    // A missing configuration file is logged and thrown before any connection is tried.
    if (!QFileInfo::exists(IniFileName())) {
        ENError e(QStringLiteral("Не найден файл параметров \"") + IniFileName() + QStringLiteral("\""), QString());
        LogException(e);
        throw e;
    }
    DefaultServer()->Init(static_cast<const TMemIniFile*>(nullptr));
    TExitStatus status = esSuccess;
    std::unique_ptr<TMainForm> form;
    {
        // Done runs when this block ends: after RunUpdate returns, after the window closes, or
        // when an exception passes through.
        TFinally closeConnection{[] {
            WriteLog(QStringLiteral("Connection closing..."));
            DefaultServer()->Done();
            WriteLog(QStringLiteral("Connection close: ok"));
        }};
        bool failed = false;
        // An ending session skips the connection. The status stays success, and the exit below
        // reports the session's end instead.
        if (!SessionEndRequested()) {
            try {
                DefaultServer()->OpenNoBody();
                TUpdateFromServer::LoadParamsFromServer();
            } catch (const std::exception& e) {
                failed = true;
                // Whatever kept the connection from being made (address, TLS,
                // proxy, the server's refusal) is the connection's failure.
                status = esConnection;
                const QString text =
                    QStringLiteral("Не удалось подключиться к серверу приложения.\r\r") + GetErrorMessage(e);
                // While the session ends, no message box is shown, only the log line.
                if (SessionEndRequested())
                    WriteLog(text);
                else
                    ShowLoggedMessage(text, MB_OK | MB_ICONERROR);
            }
        }
        GuiReady = true;
        // A silent run never shows the window.
        bool showForm = (!UpdateMode || failed) && !SilentRun();
        if (!showForm && !failed && !SessionEndRequested()) {
            try {
                // With UpdateMode or a silent run, RunUpdate returns a status instead of throwing,
                // except when the session ends. In that case showForm is set, but the check below
                // keeps the window closed.
                status = RunUpdate(false);
            } catch (const std::exception&) {
                showForm = true;
            }
        }
        // An ending session shows no window, nor waits in an event loop.
        if (showForm && !SessionEndRequested()) {
            form = std::make_unique<TMainForm>();
            form->setAttribute(Qt::WA_QuitOnClose, true);
            form->show();
            SettingsWindowShown(form.get());
            QApplication::exec();
            // The update the window ran is the outcome.
            if (form->FUpdated)
                status = esSuccess;
        }
        WriteLog(QStringLiteral("Updater finished"));
    }
    // The window is destroyed before TUpdaterParams::Free, and both happen before the lock is
    // released.
    form.reset();
    TUpdaterParams::Free();
    ReleaseUpdaterMutex();
    if (!tellOutcome)
        return 0;
    // A session ended by the server dropping it (ProgramEndRequested) counts as a server error;
    // any other end counts as cancelled.
    if (SessionEndRequested())
        return ProgramEndRequested() ? esServerError : esCancelled;
    return status;
}
