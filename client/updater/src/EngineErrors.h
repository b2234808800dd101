#pragma once
// Errors of the engines reach the log before they are raised.

#include <QString>

// Logs "ENError: <text>" and raises ENError with the text.
[[noreturn]] void RaiseLoggedError(const QString& AText);
// The same with the system's reason for the error number AError: the
// message is "<text> (<reason>)", Msg the text alone, Params the reason.
[[noreturn]] void RaiseLoggedError(const QString& AText, int AError);
// The system's text for an error number ("No space left on device").
QString SystemErrorText(int AError);
