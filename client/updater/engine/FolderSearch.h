#pragma once
// The wildcard folder search of the inventory: entries of one folder whose
// names match a pattern with "*" and "?" without regard to case, hidden files
// included, "." and ".." never.

#include "client/updater/engine/FileInfo.h"
#include "platform/Exceptions.h"

#include <QString>
#include <functional>

// Invalid characters in a path given to a file operation.
OST_DECLARE_EXCEPTION(EArgumentException, Exception)

// Whether AName matches APattern ("*" any run, "?" any one character),
// without regard to case.
bool MatchesMask(QStringView AName, QStringView APattern);

// Calls AFound for each entry of AFolder that matches APattern. A missing
// folder has no entries. An empty pattern raises EOSError (invalid search
// pattern), as the folder search of the original platform does.
void SearchFolder(const QString& AFolder, const QString& APattern,
                  const std::function<void(const TSearchRec&)>& AFound);
