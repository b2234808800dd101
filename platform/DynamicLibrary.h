#pragma once
// Shared objects loaded by path. A module already loaded from the same file
// is found again instead of being loaded a second time. Paths are made
// absolute first, so the loader never searches its library path for them.

#include <QString>

// The module of path, loaded when needed (all symbols bound at once, kept
// local). Null with the loader's reason in error when it cannot be loaded.
void* LoadModule(const QString& path, QString* error);
// The module of path when it is loaded in the process, else null.
void* FindLoadedModule(const QString& path);
// An exported symbol; null with the reason in error when missing.
void* ModuleSymbol(void* module, const char* name, QString* error);
// Drops one load of the module of path (when loaded); true when it was loaded.
bool UnloadModule(const QString& path);
