/*
 * Sets up the process-wide settings at start: the configuration file, COM libraries, the registry
 * root chosen by the client's file version, the instance name and the updater parameters.
 * ClientStart runs these in order. The configuration file must be known before
 * RegisterComLibraries reads "LibPath". ParamPrefix must be set by InitRegistryRoot before
 * GetInstanceName uses it. RegRoot must be final before TUpdaterParams::Init reads its registry
 * values.
 */
#include "client/updater/shell/ClientStart.h"

#include "client/updater/shell/InstanceSignal.h"
#include "client/updater/engine/ProgramSettings.h"
#include "client/updater/engine/UpdateEngine.h"
#include "client/updater/engine/UpdaterParams.h"
#include "common/ClientIniParams.h"
#include "common/ComObjects.h"
#include "common/FileVersionInfo.h"
#include "common/Log.h"
#include "common/ParamStr.h"
#include "platform/KnownFolders.h"
#include "platform/NamedMutex.h"
#include "platform/Registry.h"

#include <optional>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <memory>

QString ParamPrefix;
QString RegName;
QString InstanceName;

namespace {
std::unique_ptr<TNamedMutex> UpdaterMutex;
}

// An empty side is skipped, so ("Root", "") gives "Root" and ("Root", "x") gives "Root_x".
QString JoinSuffix(const QString& A, const QString& B)
{
    if (B.isEmpty())
        return A;
    if (A.isEmpty())
        return B;
    return A + QLatin1Char('_') + B;
}

bool IsUpdaterExe()
{
    // The program's file name is lowercased before it is compared.
    return QFileInfo(ProgramFile()).fileName().toLower() == UpdaterExeName;
}

void RegisterComLibraries()
{
    QString libPath;
    if (QFileInfo::exists(IniFileName()))
        libPath = GetClientParam(QStringLiteral("LibPath")).trimmed();
    // Without a "LibPath" value, or without the configuration file, every "*.ocx" in the program
    // folder is registered.
    const QStringList entries = TUpdateEngine::SplitDelimited(libPath, QLatin1Char(';'));
    const QString folder = ProgramFolder();
    if (entries.isEmpty()) {
        RegisterComLibraryFiles(folder, QStringLiteral("*.ocx"));
        return;
    }
    for (const QString& entry : entries) {
        // A relative entry is taken below the program folder. Each entry is split into its folder
        // and a file mask.
        const QString mask = QDir::isAbsolutePath(entry) ? entry : QDir(folder).filePath(entry);
        const QFileInfo info(mask);
        RegisterComLibraryFiles(info.path(), info.fileName());
    }
}

void InitRegistryRoot(const QString& AClientPath)
{
    ParamPrefix = GetParamValue(QStringLiteral("/PREFIX"));
    RegName = JoinSuffix(ParamPrefix, GetParamValue(QStringLiteral("/REGNAME")));
    TFileVersionInfo info;
    // Local paths keep their "/": the protocol's backslash form would not name the file here.
    info.Init(QDir::cleanPath(AClientPath));
    TVSFixedFileInfo fixed;
    const QString base = RegRoot;
    if (info.GetFixedInfo(fixed)) {
        // The version comes from the high double word: 0x00050003 gives major 5 and minor 3.
        const int major = int(fixed.dwFileVersionMS >> 16);
        const int minor = int(fixed.dwFileVersionMS & 0xFFFF);
        auto keyOf = [&](int m) {
            return JoinSuffix(base + QString::number(major) + QLatin1Char('.') + QString::number(m), RegName) +
                   QLatin1Char('\\');
        };
        RegRoot = keyOf(minor);
        Registry reg;
        // A missing key for this version gets a copy of the settings of the nearest older minor,
        // one or two steps back. For 5.3 with no "5.3" key, "5.2" is copied if it exists,
        // otherwise "5.1". Minor 0 never copies.
        if (!reg.KeyExists(RegRoot) && minor > 0) {
            QString source = keyOf(minor - 1);
            if (!reg.KeyExists(source) && minor > 1)
                source = keyOf(minor - 2);
            if (reg.KeyExists(source))
                reg.CopyKey(source, RegRoot);
        }
    } else {
        // Without version information the key is the base root plus RegName, ending in a
        // backslash.
        RegRoot = JoinSuffix(base, RegName);
        if (!RegRoot.endsWith(QLatin1Char('\\')))
            RegRoot += QLatin1Char('\\');
    }
    SetLogSuffix(ParamPrefix);
}

QString GetInstanceName()
{
    QString tail = AppName + QLatin1Char('_') + ParamPrefix;
    tail.replace(QLatin1Char('\\'), QLatin1Char('_'));
    return QStringLiteral("Ostrel Soft Mutex: ") + tail;
}

bool IsOtherInstanceRunning()
{
    // With "/INSTANCE" the check is skipped and the result is always false.
    if (HasParam(QStringLiteral("/INSTANCE")))
        return false;
    return TNamedMutex::Exists(InstanceName);
}

void ClientStart(const QString& AClientPath)
{
    // "/INI" names the configuration file; a bare switch gives an empty path.
    std::optional<QString> iniSwitch;
    if (HasParam(QStringLiteral("/INI")))
        iniSwitch = GetParamValue(QStringLiteral("/INI"));
    InitIniFileName(iniSwitch);
    if (!IsUpdaterExe())
        RegisterComLibraries();
    InitRegistryRoot(AClientPath);
    WriteLog(QStringLiteral("Settings key: ") + RegRoot);
    InstanceName = GetInstanceName();
    InstallShutdownHook(InstanceName);
    TUpdaterParams::Init();
    // Fixed formats: the C locale gives "." decimals whatever the user's settings.
    QLocale::setDefault(QLocale::c());
}

bool AcquireUpdaterMutex()
{
    // The mutex is held until ReleaseUpdaterMutex. When another process holds it, TryAcquire
    // yields nothing and the result is false.
    UpdaterMutex = TNamedMutex::TryAcquire(UpdaterMutexName);
    return bool(UpdaterMutex);
}

void ReleaseUpdaterMutex()
{
    UpdaterMutex.reset();
}
