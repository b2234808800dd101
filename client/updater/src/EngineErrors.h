#pragma once
// Errors of the engines reach the log before they are raised.

#include <QString>

// Logs "ENError: <text>" and raises ENError with the text.
[[noreturn]] void RaiseLoggedError(const QString& AText);
