/*
 * Keeps two process-wide dictionaries filled by RegisterComLibrary: one from upper-cased ProgID to
 * class identifier, one from identifier to library path. Objects are created by loading a library
 * and asking its class-object entry for a factory. CreateComObjectByName and CreateComObjectEx
 * consult these dictionaries first and then the registered classes, and turn any failure on that
 * second path into the not-registered error. CreateFromLibrary adds the library and class to the
 * message of any Exception raised inside it.
 */
#include "common/ComObjects.h"

#include "platform/Exceptions.h"
#include "common/Paths.h"
#include "platform/ComLibraryInfo.h"
#include "platform/ComLibrary.h"
#include "platform/ComRegistration.h"
#include "platform/ComText.h"
#include "platform/DynamicLibrary.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <cerrno>

namespace {
// Function-local statics, so the dictionaries exist on first use whatever order static objects are
// built in.
QHash<QString, CLSID>& ClassNames()
{
    static QHash<QString, CLSID> names;
    return names;
}

QHash<CLSID, QString>& ClassLibraries()
{
    static QHash<CLSID, QString> libraries;
    return libraries;
}

[[noreturn]] void NotRegistered(const QString& what)
{
    throw EOleSysError(QStringLiteral("Класс ") + what + QStringLiteral(" не зарегистрирован."), REGDB_E_CLASSNOTREG);
}

QString LocalPath(const QString& path)
{
    return QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'));
}
} // namespace

void RegisterComLibrary(const QString& APath)
{
    const ComLibraryInfo library = ReadComLibraryInfo(APath);
    for (const ComClassInfo& coclass : library.Classes) {
        ClassNames().insert(coclass.ProgID.toUpper(), coclass.ClassID);
        ClassLibraries().insert(coclass.ClassID, library.Path);
    }
}

void RegisterComLibraryFiles(const QString& ADir, const QString& AMask)
{
    const QString pattern = LocalPath(AddTrailingBackslash(NormalizePath(ADir)) + NormalizePath(AMask));
    const qsizetype slash = pattern.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash < 0 ? QStringLiteral(".") : (slash == 0 ? QStringLiteral("/") : pattern.left(slash));
    const QString mask = pattern.mid(slash + 1);
    const QDir listed(folder);
    const QStringList entries =
        listed.entryList({mask}, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QString& entry : entries)
        RegisterComLibrary(listed.filePath(entry));
}

bool FindClassLibrary(const CLSID& AClassID, QString& APath)
{
    const auto it = ClassLibraries().constFind(AClassID);
    if (it == ClassLibraries().constEnd())
        return false;
    APath = *it;
    return true;
}

CLSID ClassNameToID(const QString& AName)
{
    const auto it = ClassNames().constFind(AName.toUpper());
    if (it == ClassNames().constEnd())
        NotRegistered(AName);
    return *it;
}

ComPtr<IUnknown> CreateComObjectEx(const CLSID& AClassID)
{
    QString path;
    if (FindClassLibrary(AClassID, path))
        return CreateFromLibrary(AClassID, path);
    // As with the system's registered classes: whatever fails on this way
    // (the store, the library, its factory), the class is not registered.
    try {
        // The try covers the creation as well as the lookup, so a registered library that fails to
        // load or lacks a factory also ends as not registered.
        if (const auto registered = RegisteredClassLibrary(AClassID))
            return CreateFromLibrary(AClassID, *registered);
    } catch (const Exception&) {
    }
    NotRegistered(GuidToString(AClassID));
}

ComPtr<IUnknown> CreateComObjectByName(const QString& AName)
{
    const auto known = ClassNames().constFind(AName.toUpper());
    if (known != ClassNames().constEnd())
        return CreateComObjectEx(*known);
    std::optional<CLSID> registered;
    try {
        // A failing lookup of the name is treated like an unknown name.
        registered = RegisteredClassID(AName);
    } catch (const Exception&) {
    }
    if (!registered)
        NotRegistered(AName);
    return CreateComObjectEx(*registered);
}

ComPtr<IUnknown> CreateFromLibrary(const CLSID& AClassID, const QString& ALibPath)
{
    try {
        QString error;
        void* module = LoadModule(ALibPath, &error);
        if (!module)
            throw EOSError(error, QFileInfo::exists(ALibPath) ? ENOEXEC : ENOENT);
        auto entry = reinterpret_cast<DllGetClassObjectProc>(ModuleSymbol(module, kComClassObjectEntry, &error));
        if (!entry)
            throw EOSError(error, ENOENT);
        ComPtr<IClassFactory> factory;
        const HRESULT got = entry(&AClassID, &IID_IClassFactory, factory.Out());
        // A success code with no factory is reported as E_POINTER.
        if (FAILED(got) || !factory)
            throw EOleSysError(
                QStringLiteral("Не найдена подходящая class factory. Возможно, класс неправильно зарегистрирован"),
                FAILED(got) ? got : E_POINTER);
        ComPtr<IUnknown> object;
        const HRESULT created = factory->CreateInstance(nullptr, IID_IUnknown, object.Out());
        if (FAILED(created))
            throw EOleSysError(HResultMessage(created), created);
        if (!object)
            throw EOleSysError(HResultMessage(E_POINTER), E_POINTER);
        return object;
    } catch (Exception& e) {
        // The message gains the library and class; the bare throw rethrows the same object, so its
        // type and code are kept.
        e.SetMessage(e.Message() + QStringLiteral("\r\rОшибка при создании COM-объекта:\rБиблиотека: ") + ALibPath +
                     QStringLiteral("\rКласс: ") + GuidToString(AClassID));
        throw;
    }
}
