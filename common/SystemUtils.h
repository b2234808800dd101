#pragma once
// Process-wide switches and the plain message box.

#include <QString>

// The environment variable "developer" holds exactly "1".
bool IsDeveloperMode();
// Whether the code runs inside a form designer: never in these programs.
bool IsDesignTime();
// The system message box: AText, the application title as caption, MB_*
// style flags; returns the button pressed (IDOK, IDYES, ...).
int ShowMessageBox(const QString& text, unsigned flags);
