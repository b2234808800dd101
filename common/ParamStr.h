#pragma once
// The program's command-line parameters (1..N) as a list whose names compare
// without regard to case; ":" separates a parameter's name from its value.

#include <QString>
#include <QStringList>

// Sets the list (main() passes its arguments without the program itself).
void SetParamList(const QStringList& params);
QStringList ParamList();

bool HasParam(const QString& name);
QString GetParamValue(const QString& name, const QString& defaultValue = QString());
// Removes the first parameter that equals name as a whole.
void DeleteParam(const QString& name);
// The remaining parameters joined by blanks, quoted where needed.
QString GetParamsLine();
