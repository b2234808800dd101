#pragma once
// The standard errors of file access, with one wording everywhere.

#include <QString>

// EFOpenError "Cannot open file "<name>". <reason>".
[[noreturn]] void RaiseFOpenError(const QString& fileName, const QString& reason);
// EInOutError "Cannot read file "<name>". <reason>".
[[noreturn]] void RaiseReadError(const QString& fileName, const QString& reason);
