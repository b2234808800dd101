#pragma once
// The client configuration file for the shell. The engines keep the path in
// a variable of the same name as the common getter, so the two never meet in
// one source file; this one bridges them.
#include <QString>

// "/INI" or the program's folder and "Tav2Clnt.ini"; the engines get the
// same path.
void InitConfigFileName();
QString ConfigFileName();
QString ConfigParam(const QString& AName);
