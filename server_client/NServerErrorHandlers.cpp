/*
 * Holds one process-wide registry of error handlers keyed by error code, plus a default handler
 * and the relogin and close-application callbacks, all under one mutex. Handle copies the handler
 * for the error's code and the default under the lock and calls them outside it, the default only
 * when the coded handler left the error unhandled. The built-in handlers show a dialog, set Redo
 * when the job should be sent again and mark the error handled; the session and connection
 * handlers first take the session's interactive guard and do nothing when they cannot get it.
 */
#include "server_client/NServerErrorHandlers.h"

#include "platform/Exceptions.h"
#include "common/UserInterface.h"
#include "common/SystemUtils.h"
#include "server_client/NServer.h"

#include <QCoreApplication>
#include <map>
#include <mutex>

namespace {

struct TRegistry {
    std::mutex Mutex;
    std::map<int64_t, TNServerResultHandlerProc> Handlers;
    TNServerResultHandlerProc Default;
    TReloginProc Relogin;
    TCloseApplicationProc CloseApplication;
};

void DefaultHandler(const INServerJobPtr& AJob, const INServerErrorPtr& AError, bool& Redo);
void SessionLostHandler(const INServerJobPtr& AJob, const INServerErrorPtr& AError, bool& Redo);
void ConnectionLostHandler(const INServerJobPtr& AJob, const INServerErrorPtr& AError, bool& Redo);

void RegisterStandard(TRegistry& r)
{
    // At design time only the default handler is installed.
    r.Handlers.clear();
    r.Default = DefaultHandler;
    if (IsDesignTime())
        return;
    r.Handlers[8] = SessionLostHandler;
    r.Handlers[int64_t(E_ABORT_CODE)] = ConnectionLostHandler;
}

TRegistry& Registry()
{
    // Created on first use, under the thread-safe static initialization, and never deleted.
    static TRegistry* registry = [] {
        auto* r = new TRegistry;
        RegisterStandard(*r);
        return r;
    }();
    return *registry;
}

// Holds the session's interactive guard for one recovery dialog.
class TInteractiveGuard {
public:
    explicit TInteractiveGuard(TNServer* AServer)
        : FServer(AServer), FAcquired(AServer && AServer->AcquireInteractive())
    {
    }
    ~TInteractiveGuard()
    {
        if (FAcquired)
            FServer->EnableInteractive();
    }
    bool Acquired() const { return FAcquired; }

private:
    TNServer* FServer;
    bool FAcquired;
};

void DefaultHandler(const INServerJobPtr& AJob, const INServerErrorPtr& AError, bool& Redo)
{
    // A non-ignorable error stays unhandled, so RaiseOrAbort raises it.
    if (!AError->GetIgnorable())
        return;
    const int answer =
        UI().ShowErrorList(AError->GetSourceData(), AError->GetMessage(), AError->GetExInfo(), true, true);
    // Yes writes each code with its param, YesToAll only the codes; any other answer leaves Redo
    // false, yet the error is still marked handled and ends in a silent abort.
    if (answer == mrYes) {
        AError->AssignIgnoreParams(AJob, false);
        Redo = true;
    } else if (answer == mrYesToAll) {
        AError->AssignIgnoreParams(AJob, true);
        Redo = true;
    }
    AError->SetHandled(true);
}

void SessionLostHandler(const INServerJobPtr& AJob, const INServerErrorPtr& AError, bool& Redo)
{
    TInteractiveGuard guard(AJob->GetServer());
    if (!guard.Acquired())
        return;
    // Copied under the lock and called outside it, so a callback can itself call SetReloginProc or
    // SetCloseApplicationProc without deadlocking on the non-recursive mutex.
    TReloginProc relogin;
    TCloseApplicationProc close;
    {
        std::lock_guard lock(Registry().Mutex);
        relogin = Registry().Relogin;
        close = Registry().CloseApplication;
    }
    // Order: a successful re-login redoes the job; otherwise the close callback, or else quitting
    // a running Qt application; the error is marked handled in every case.
    if (relogin && relogin())
        Redo = true;
    else if (close)
        close();
    else if (QCoreApplication::instance())
        QCoreApplication::quit();
    AError->SetHandled(true);
}

void ConnectionLostHandler(const INServerJobPtr& AJob, const INServerErrorPtr& AError, bool& Redo)
{
    TNServer* server = AJob->GetServer();
    // Without a live, active session the error stays unhandled and goes on to the default handler.
    if (!server || !server->Active())
        return;
    TInteractiveGuard guard(server);
    if (!guard.Acquired())
        return;
    const QString text = QStringLiteral("Нет соединения с сервером приложений.\r\rПопробовать восстановить?");
    if (UI().MessageDlg(text, TMsgDlgType::mtConfirmation, mbYes | mbNo) == mrYes)
        Redo = true;
    // Marked handled even when the user declines, so declining ends in a silent abort.
    AError->SetHandled(true);
}

} // namespace

void TNServerErrorHandlers::RegisterHandler(int64_t ACode, TNServerResultHandlerProc AHandler)
{
    if (IsDesignTime())
        return;
    TRegistry& r = Registry();
    std::lock_guard lock(r.Mutex);
    // Codes 8 and E_ABORT are registered at load time, so replacing them needs UnregisterHandler
    // first.
    if (r.Handlers.count(ACode))
        throw Exception(QStringLiteral("Duplicates not allowed"));
    r.Handlers[ACode] = std::move(AHandler);
}

void TNServerErrorHandlers::UnregisterHandler(int64_t ACode)
{
    TRegistry& r = Registry();
    std::lock_guard lock(r.Mutex);
    r.Handlers.erase(ACode);
}

void TNServerErrorHandlers::SetDefaultHandler(TNServerResultHandlerProc AHandler)
{
    TRegistry& r = Registry();
    std::lock_guard lock(r.Mutex);
    r.Default = std::move(AHandler);
}

void TNServerErrorHandlers::RestoreStandardHandlers()
{
    TRegistry& r = Registry();
    std::lock_guard lock(r.Mutex);
    RegisterStandard(r);
}

void TNServerErrorHandlers::Handle(const INServerJobPtr& AJob, const INServerErrorPtr& AError, bool& Redo)
{
    // Reset first, so a handler that does nothing means no redo.
    Redo = false;
    TNServerResultHandlerProc handler, fallback;
    {
        TRegistry& r = Registry();
        std::lock_guard lock(r.Mutex);
        auto it = r.Handlers.find(int64_t(AError->GetCode()));
        if (it != r.Handlers.end())
            handler = it->second;
        fallback = r.Default;
    }
    if (handler)
        handler(AJob, AError, Redo);
    // Example: a code-8 error whose handler could not take the guard stays unhandled, so the
    // default handler gets it, which in turn handles only ignorable errors.
    if (!AError->GetHandled() && fallback)
        fallback(AJob, AError, Redo);
}

void SetReloginProc(TReloginProc AProc)
{
    std::lock_guard lock(Registry().Mutex);
    Registry().Relogin = std::move(AProc);
}

void SetCloseApplicationProc(TCloseApplicationProc AProc)
{
    std::lock_guard lock(Registry().Mutex);
    Registry().CloseApplication = std::move(AProc);
}
