#pragma once
// What a component library file declares: its name and its coclasses, read
// from the descriptor it exports (platform/ComLibrary.h). Reading loads the
// library (once per process, as DynamicLibrary.h does), so its static
// constructors run, as they do when a class of it is created.

#include "platform/ComBase.h"

#include <QList>
#include <QString>

struct ComClassInfo {
    QString ProgID; // library name, "." and coclass name, as the library spells them
    CLSID ClassID;
};

struct ComLibraryInfo {
    QString Path; // absolute
    QString LibraryName;
    QList<ComClassInfo> Classes; // in the descriptor's order
};

// A file that cannot be loaded, or exports no usable descriptor, raises
// EOleSysError (TYPE_E_CANTLOADLIBRARY) naming the file as given.
ComLibraryInfo ReadComLibraryInfo(const QString& APath);
