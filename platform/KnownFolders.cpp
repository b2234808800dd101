/*
 * Finds the user's data, config and temporary folders, and the files of the running program and of
 * its loaded modules. Environment values are read on each call, while the temporary folder and the
 * program file are fixed on first use.
 */
#include "platform/KnownFolders.h"

#include <QDir>
#include <QFileInfo>

#include <cstdlib>
#include <dlfcn.h>
#include <mutex>
#include <unistd.h>

namespace {
QString EnvFolder(const char* name, const char* fallbackBelowHome)
{
    const QString value = QString::fromLocal8Bit(qgetenv(name));
    // Empty or relative values are ignored, as the XDG base-directory rules require, and the
    // fallback below home is used.
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return QDir::cleanPath(QDir::homePath() + QLatin1Char('/') + QLatin1String(fallbackBelowHome));
}

QString gTempFolder;

void RemoveTempFolder()
{
    if (!gTempFolder.isEmpty())
        QDir(gTempFolder).removeRecursively();
}
} // namespace

QString UserDataFolder()
{
    return EnvFolder("XDG_DATA_HOME", ".local/share");
}

QString UserConfigFolder()
{
    return EnvFolder("XDG_CONFIG_HOME", ".config");
}

QString UserTempFolder()
{
    static std::once_flag once;
    std::call_once(once, [] {
        QString base = QString::fromLocal8Bit(qgetenv("TMPDIR"));
        if (base.isEmpty() || !QFileInfo(base).isDir())
            base = QStringLiteral("/tmp");
        // mkdtemp replaces the six X with a unique suffix and creates the folder. If it fails, the
        // base folder itself is returned, and nothing is removed at exit.
        QByteArray templ = QFile::encodeName(QDir::cleanPath(base) + QStringLiteral("/ostrel-XXXXXX"));
        if (char* made = mkdtemp(templ.data())) { // mkdtemp creates it with mode 0700
            gTempFolder = QFile::decodeName(made);
            std::atexit(RemoveTempFolder);
        } else {
            gTempFolder = QDir::cleanPath(base);
        }
    });
    return gTempFolder;
}

QString ProgramFile()
{
    // Taken once: an update may move the running file aside and delete it.
    static const QString file = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return file;
}

QString ProgramFolder()
{
    return QFileInfo(ProgramFile()).absolutePath();
}

QString ModuleFileOf(const void* address)
{
    Dl_info info{};
    // When dladdr cannot name a module, the address is taken to belong to the program.
    if (dladdr(address, &info) && info.dli_fname && *info.dli_fname)
        return QFileInfo(QFile::decodeName(info.dli_fname)).canonicalFilePath();
    return ProgramFile();
}
