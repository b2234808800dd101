#pragma once
// The two back ends as test parameters, and small helpers shared by the tests.

#include "http/HttpErrors.h"
#include "http/HttpInterfaces.h"
#include "http/IndyHttpLib.h"
#include "http/WinHttpLib.h"

#include <QByteArray>
#include <QString>
#include <functional>

struct TWinHttpBackEnd {
    static IfxHttpLibPtr Make() { return NewWinHttpLib(); }
    static constexpr bool RaisesErrorStatus = false;
};

struct TIndyBackEnd {
    static IfxHttpLibPtr Make() { return NewIndyHttpLib(); }
    static constexpr bool RaisesErrorStatus = true;
};

// Runs f, which must raise; returns the raised exception's class name and
// message (and copies the exception out through the callback).
struct TCaught {
    bool Raised = false;
    QString ClassName;
    QString Message;
    bool Class901 = false;
    bool ClassTimedOut = false;     // 902
    bool ClassTls = false;          // 903
    bool ClassProxyRefused = false; // 904
    bool OtherClass = false;        // a class that does not exist
};

inline TCaught Catch(const IfxHttpLibPtr& lib, const std::function<void()>& f)
{
    TCaught c;
    try {
        f();
    } catch (const std::exception& e) {
        c.Raised = true;
        c.ClassName = ExceptionClassName(e);
        c.Message = ExceptionMessage(e);
        c.Class901 = lib->SameError(e, 901);
        c.ClassTimedOut = lib->SameError(e, HttpErrorTimedOut);
        c.ClassTls = lib->SameError(e, HttpErrorTls);
        c.ClassProxyRefused = lib->SameError(e, HttpErrorProxyRefused);
        c.OtherClass = lib->SameError(e, 999);
    }
    return c;
}

inline QByteArray ReadAll(const IfxHttpResponsePtr& response)
{
    response->GetDocument()->seek(0);
    return response->GetDocument()->readAll();
}
