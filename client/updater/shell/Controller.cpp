/*
 * Runs one update from start to finish. RunUpdate first waits for the process named by
 * /ROOTPROCESS. It then picks a share or a server engine from the update kind and updates every
 * resource except the updater's own. In update mode it hands over to LaunchClient, which waits for
 * the running client to go and starts it again with /AFTERUPDATE. The global UpdateMode, set by
 * TMainForm::Start, decides whether errors are raised to the window or turned into an exit status.
 * The pause used while polling can be replaced through SetControllerSleep.
 */
#include "client/updater/shell/Controller.h"

#include "client/updater/shell/ClientStart.h"
#include "client/updater/engine/ProgramSettings.h"
#include "client/updater/engine/EngineTexts.h"
#include "client/updater/engine/SessionEnd.h"
#include "client/updater/shell/SilentRun.h"
#include "client/updater/engine/UpdateRecovery.h"
#include "client/updater/engine/UpdateFromServer.h"
#include "client/updater/engine/UpdateFromShare.h"
#include "client/updater/engine/UpdaterParams.h"
#include "common/Dialogs.h"
#include "common/ENError.h"
#include "common/Log.h"
#include "common/ParamStr.h"
#include "common/UserInterface.h"
#include "platform/KnownFolders.h"
#include "platform/Process.h"
#include "server_client/NServerError.h"

#include <QDir>
#include <QThread>

bool UpdateMode = false;

namespace {

// A function-local static, built on first use, so SetControllerSleep can replace it before or
// after any poll.
std::function<void(int)>& SleepProc()
{
    static std::function<void(int)> proc = [](int ms) { QThread::msleep(ulong(ms)); };
    return proc;
}

const QString WaitStatus = QStringLiteral("Ожидание завершения клиента");

void CloseEngine(IUpdateEngine& AEngine)
{
    AEngine.CloseSource();
}

} // namespace

void SetControllerSleep(std::function<void(int)> ASleep)
{
    SleepProc() = std::move(ASleep);
}

void WaitForRootProcess()
{
    // A missing switch reads as "0", which means no process to wait for. Text such as "12a" throws
    // EConvertError, which RunUpdate maps to a configuration status.
    const QString text = GetParamValue(QStringLiteral("/ROOTPROCESS"), QStringLiteral("0")).trimmed();
    bool ok = false;
    const qint64 pid = text.toLongLong(&ok);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    if (pid == 0)
        return;
    TProcessHandle process(pid);
    if (!process.IsValid())
        return;
    std::unique_ptr<IProgressWindow> progress = UI().CreateProgressWindow();
    progress->SetCaption(EngineTexts::Caption);
    progress->SetMax(100);
    progress->Show();
    progress->SetStatus(WaitStatus);
    bool ended = false;
    // One-second waits, at most 100 of them: about 100 s in all before giving up with ENError.
    for (int position = 1;; ++position) {
        ended = process.WaitForExit(1000);
        progress->SetStatus(WaitStatus);
        CheckSessionEnd();
        if (ended || position >= 100)
            break;
    }
    if (!ended)
        throw ENError(QStringLiteral("Не дождались завершения родительского процесса"), QString());
}

void LaunchClient()
{
    // Up to 10 rounds of a one-second pause while the client's instance is still running. After
    // the tenth round the client is started anyway, unless the session is ending.
    for (int i = 0; i < 10; ++i) {
        UI().ProcessMessages();
        if (SessionEndRequested() || !IsOtherInstanceRunning())
            break;
        SleepProc()(1000);
        for (int j = 0; j < 101; ++j)
            UI().ProcessMessages();
    }
    const QString program = QDir(ProgramFolder()).filePath(ClientExeName);
    if (SessionEndRequested())
        return;
    // Never on a folder that an update has left half changed.
    if (!FinishInterruptedTransaction(ProgramFolder())) {
        WriteLog(QStringLiteral("Cannot start ") + program +
                 QStringLiteral(": the interrupted update is not finished"));
        return;
    }
    DeleteParam(QStringLiteral("/UPDATEMODE"));
    QStringList arguments = ParamList();
    arguments.append(QStringLiteral("/AFTERUPDATE"));
    // An argument vector, never a shell: the parameters reach the client as given.
    if (SpawnDetached(program, arguments, ProgramFolder()) < 0)
        WriteLog(QStringLiteral("Cannot start ") + program);
}

TExitStatus RunUpdate(bool AShowDone)
{
    // Stays true until WaitForRootProcess returns, so the catch can tell a failed wait from a
    // failed update.
    bool waiting = true;
    try {
        WriteLog(QStringLiteral("Controller stopping..."));
        WaitForRootProcess();
        waiting = false;
        TUpdaterParams& params = UpdaterParams();
        const int kind = params.UpdateKind();
        QString path;
        // Example: kind ukExShares with no /UPDATESHAREPATH in update mode leaves the path empty,
        // so the server engine is used. Outside update mode a path is first looked up from the
        // extended list.
        if (kind == ukShare) {
            path = params.Path();
        } else if (kind == ukExShares) {
            path = GetParamValue(QStringLiteral("/UPDATESHAREPATH"));
            if (path.isEmpty() && !UpdateMode)
                path = TUpdateEngine::LookupPath(params.ExPathes(), false);
        }
        WriteLog(QStringLiteral("Update kind: ") + QString::number(kind));
        IUpdateEnginePtr engine;
        if (path.isEmpty())
            engine = std::make_shared<TUpdateFromServer>();
        else
            engine = std::make_shared<TUpdateFromShare>(path, kind == ukExShares);
        engine->OpenSource();
        // The inner catch closes the source before the error travels on, so the engine is closed
        // on both the normal and the failing path.
        try {
            QStringList names;
            engine->GetResourceNames(names);
            names.removeOne(QStringLiteral("UPDATER"));
            engine->UpdateResources(names);
        } catch (...) {
            CloseEngine(*engine);
            throw;
        }
        CloseEngine(*engine);
        CheckSessionEnd();
        if (AShowDone)
            UI().MessageBox(QStringLiteral("Процесс обновления завершен"), MB_OK | MB_ICONINFORMATION);
        if (UpdateMode)
            LaunchClient();
        return esSuccess;
    } catch (const std::exception& e) {
        // The session is ending: no message, no client.
        if (SessionEndRequested())
            throw;
        const QString text = QStringLiteral("Ошибка в процессе обновления. \n\rТекст ошибки: ") + GetErrorMessage(e);
        ShowLoggedMessage(text, MB_OK | MB_ICONERROR);
        // The settings window takes the error back; a silent run ends with it.
        if (!UpdateMode && !SilentRun())
            throw;
        // In update mode the client is started even after a failed update.
        if (UpdateMode)
            LaunchClient();
        // The wait fails on a "/ROOTPROCESS" that is not a number or on a
        // process that does not end.
        if (waiting)
            return dynamic_cast<const EConvertError*>(&e) ? esConfiguration : esCancelled;
        return ExitStatusOf(e);
    }
}
