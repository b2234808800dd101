#pragma once
// Component objects from library files without system registration.
//
// RegisterComLibrary reads a component library's descriptor and records its
// classes in two process-wide dictionaries: "LIBRARY.CLASS" (upper case) to
// class identifier, and class identifier to library file. A later
// registration of the same name or identifier replaces the earlier one.
// Objects are then created by loading that file (once per process; it is
// never unloaded here) and asking its DllGetClassObject for a factory.
//
// A class that no library registered here declares is looked up in the
// classes registered for the user and the machine (platform/ComRegistration.h,
// written by `lxreg register`): CreateComObjectEx by its identifier,
// CreateComObjectByName by its ProgID. ClassNameToID and FindClassLibrary
// answer for this process's registrations only. Whatever fails on the way
// through those registered classes (the settings store, the library, its
// factory) raises the class error, as the system's creation did.
//
// Errors are EOleSysError (or EOSError when a library registered here cannot
// be loaded); a created object is never empty.

#include "platform/ComBase.h"

#include <QString>

void RegisterComLibrary(const QString& APath);
// Registers every entry of ADir matching AMask (e.g. "*.ocx"; may hold a
// folder part), in the order the file system lists them; stops at the first
// file that fails. An empty ADir means the current folder.
void RegisterComLibraryFiles(const QString& ADir, const QString& AMask);
bool FindClassLibrary(const CLSID& AClassID, QString& APath);
CLSID ClassNameToID(const QString& AName);
ComPtr<IUnknown> CreateComObjectEx(const CLSID& AClassID);
ComPtr<IUnknown> CreateComObjectByName(const QString& AName);
ComPtr<IUnknown> CreateFromLibrary(const CLSID& AClassID, const QString& ALibPath);
