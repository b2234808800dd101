#pragma once
// The registry of server error handlers, by error code, plus one default
// handler. The handlers registered at load time: the default one (ignorable
// errors: error list dialog, ignore and redo), code 8 (session lost: re-login
// through ReloginProc or end the application) and E_ABORT (lost connection:
// offer to restore it and redo).

#include "server_client/NServerError.h"

#include <functional>

using TNServerResultHandlerProc =
    std::function<void(const INServerJobPtr& AJob, const INServerErrorPtr& AError, bool& Redo)>;

class TNServerErrorHandlers {
public:
    // Raises on a code registered twice. Ignored in design mode.
    static void RegisterHandler(int64_t ACode, TNServerResultHandlerProc AHandler);
    static void UnregisterHandler(int64_t ACode);
    static void SetDefaultHandler(TNServerResultHandlerProc AHandler);
    static void Handle(const INServerJobPtr& AJob, const INServerErrorPtr& AError, bool& Redo);
    // Puts back the handlers registered at load time.
    static void RestoreStandardHandlers();
};

// Lets the user log in again after the server dropped the session; empty by default.
using TReloginProc = std::function<bool()>;
void SetReloginProc(TReloginProc AProc);

// How the code-8 handler ends the application when there is no re-login
// (closes the main window without its close confirmation). Replaceable.
using TCloseApplicationProc = std::function<void()>;
void SetCloseApplicationProc(TCloseApplicationProc AProc);
