/*
 * Wraps dlopen, dlsym and dlclose so that this code loads each module once, finds it again by its
 * absolute path and unloads it by dropping exactly that one load.
 */
#include "platform/DynamicLibrary.h"

#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

namespace {
QByteArray NativePath(const QString& path)
{
    return QFile::encodeName(QFileInfo(path).absoluteFilePath());
}

QString LastLoaderError()
{
    const char* text = dlerror();
    return text ? QString::fromLocal8Bit(text) : QStringLiteral("unknown loader error");
}
} // namespace

void* FindLoadedModule(const QString& path)
{
    // RTLD_NOLOAD never loads anything; it returns a handle only for a module already in the
    // process.
    void* module = dlopen(NativePath(path).constData(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    // A failed probe leaves error text in the loader. Reading it clears it, so a later
    // LastLoaderError does not report it.
    if (module)
        dlclose(module); // drop the reference the query itself took
    else
        dlerror();
    return module;
}

void* LoadModule(const QString& path, QString* error)
{
    const QByteArray native = NativePath(path);
    if (void* module = FindLoadedModule(path))
        return module; // one load per module, so that UnloadModule really unloads
    void* module = dlopen(native.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!module && error)
        *error = LastLoaderError();
    return module;
}

void* ModuleSymbol(void* module, const char* name, QString* error)
{
    // Clearing any old error first lets dlerror tell a missing symbol apart from one whose value
    // is null.
    dlerror();
    void* symbol = dlsym(module, name);
    if (!symbol && error) {
        const char* text = dlerror();
        *error = text ? QString::fromLocal8Bit(text) : QStringLiteral("%1: symbol is null").arg(QLatin1String(name));
    }
    return symbol;
}

bool UnloadModule(const QString& path)
{
    void* module = dlopen(NativePath(path).constData(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (!module) {
        dlerror();
        return false;
    }
    dlclose(module); // the query's reference
    dlclose(module); // the load's reference
    return true;
}
