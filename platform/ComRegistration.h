#pragma once
// Component classes registered outside the process (by an installer through
// `lxreg register`), kept in the settings store the way COM keeps them, in
// the hive of the user (HKEY_CURRENT_USER) and of the machine
// (HKEY_LOCAL_MACHINE):
//
//   Software\Classes\CLSID\{guid}\InprocServer32   default value: the library's absolute path
//   Software\Classes\<ProgID>\CLSID                default value: "{guid}"
//
// Lookups see the two hives merged as COM does: the user's entry, when there
// is one, hides the machine's. A lookup never creates a hive file. Only an
// absolute path of a regular file counts as a library: an entry naming
// anything else (a file since removed, a folder, a relative path) finds
// nothing. A damaged hive raises its ERegistryException.

#include "platform/ComBase.h"
#include "platform/ComLibraryInfo.h"
#include "platform/Registry.h"

#include <QList>
#include <QString>

#include <optional>

// "Software\Classes"
extern const QString kClassesKey;

// Empty when APath is an absolute path of a regular file (links followed);
// otherwise why not: "the library must be given by its absolute path: P",
// "P does not exist", "P is not a regular file".
QString LibraryPathProblem(const QString& APath);
// A ProgID can be a key name: 1 to 255 characters, no backslash.
bool IsValidProgID(const QString& AProgID);

// The library of a registered class, or none.
std::optional<QString> RegisteredClassLibrary(const CLSID& AClassID);
// The class of a registered ProgID (any case), or none.
std::optional<CLSID> RegisteredClassID(const QString& AProgID);

// Writes the classes of the library into the hive; raises when the library's
// path is not registrable, it declares no classes, or a ProgID cannot be a
// key name (nothing is written then).
void RegisterComServer(RegRootKey AHive, const ComLibraryInfo& ALibrary);
// Removes from the hive every class whose library is APath (compared after
// cleaning the path, the file need not exist any more) and every ProgID that
// names one of them; returns them (ProgID empty for a class none named).
QList<ComClassInfo> UnregisterComServer(RegRootKey AHive, const QString& APath);
