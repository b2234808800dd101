/*
 * Implements Registry over one hive file per root key. It resolves key paths against the key
 * opened last, checks the access rights given at construction, and maps typed reads and writes
 * onto RegValue. Hive() opens the hive lazily, read-only when its file cannot be written, and
 * opens it again when the root or the file's path changes. Values are read and written only at the
 * open key.
 */
#include "platform/Registry.h"

#include "platform/KnownFolders.h"

#include <QFileInfo>

#include <cstring>

namespace {
ERegistryException InvalidType(const QString& name)
{
    return ERegistryException(QStringLiteral("Invalid data type for '%1'").arg(name));
}

ERegistryException GetFailed(const QString& name)
{
    return ERegistryException(QStringLiteral("Failed to get data for '%1'").arg(name));
}

// Opens for writing when the file (or, for a new file, its folder) may be
// written, so that a user can still read a system hive he cannot change.
bool CanWrite(const QString& file)
{
    const QFileInfo info(file);
    if (info.exists())
        return info.isWritable();
    // For a file not yet made, this walks up to the nearest existing folder: for a new
    // /var/lib/ostrel/registry/HKLM.sqlite3 with no ostrel folder, /var/lib is checked. The loop
    // stops at the root, whose parent is itself.
    QFileInfo dir(info.absolutePath());
    while (!dir.exists() && dir.absoluteFilePath() != dir.absolutePath())
        dir = QFileInfo(dir.absolutePath());
    return dir.isWritable();
}

template <class T>
QByteArray Bytes8(T value)
{
    static_assert(sizeof(T) == 8);
    // The bytes are in host byte order; ReadFloat and ReadCurrency copy them back the same way.
    return QByteArray(reinterpret_cast<const char*>(&value), 8);
}
} // namespace

QString RootKeyName(RegRootKey root)
{
    return root == RegRootKey::LocalMachine ? QStringLiteral("HKEY_LOCAL_MACHINE")
                                            : QStringLiteral("HKEY_CURRENT_USER");
}

std::optional<RegRootKey> RootKeyFromName(const QString& name)
{
    // Names are compared in upper case, so "hkcu" and "HKEY_Current_User" both match.
    const QString upper = name.toUpper();
    if (upper == QLatin1String("HKEY_CURRENT_USER") || upper == QLatin1String("HKCU"))
        return RegRootKey::CurrentUser;
    if (upper == QLatin1String("HKEY_LOCAL_MACHINE") || upper == QLatin1String("HKLM"))
        return RegRootKey::LocalMachine;
    return std::nullopt;
}

QString RegistryHiveFile(RegRootKey root)
{
    if (root == RegRootKey::CurrentUser)
        return UserConfigFolder() + QStringLiteral("/ostrel/registry/HKCU.sqlite3");
    // OST_HKLM_FILE, when set, replaces the default path of the machine hive; the user hive always
    // lives under the config folder.
    const QString configured = QString::fromLocal8Bit(qgetenv("OST_HKLM_FILE"));
    return configured.isEmpty() ? QStringLiteral("/var/lib/ostrel/registry/HKLM.sqlite3") : configured;
}

HiveScope RegistryHiveScope(RegRootKey root)
{
    return root == RegRootKey::LocalMachine ? HiveScope::Shared : HiveScope::Private;
}

Registry::Registry(uint32_t access) : FAccess(access) {}

void Registry::SetRootKey(RegRootKey root)
{
    // Any open key belongs to the old root, so it is closed even when the root is unchanged; the
    // hive itself is kept then.
    CloseKey();
    if (root != FRootKey)
        FHive.reset();
    FRootKey = root;
}

RegistryHive& Registry::Hive()
{
    const QString file = RegistryHiveFile(FRootKey);
    // The file may move between calls (tests and tools point it elsewhere).
    if (!FHive || FHive->FileName() != QFileInfo(file).absoluteFilePath())
        FHive = RegistryHive::Open(file, !CanWrite(file), RegistryHiveScope(FRootKey));
    return *FHive;
}

QString Registry::Resolve(const QString& key) const
{
    // A leading backslash or no open key makes the path absolute. Otherwise it is joined to the
    // open key: with "Software\Classes" open, "CLSID" gives "Software\Classes\CLSID".
    if (key.startsWith(QLatin1Char('\\')) || !FOpen)
        return RegistryHive::SplitPath(key).join(QLatin1Char('\\'));
    return RegistryHive::SplitPath(FCurrentPath + QLatin1Char('\\') + key).join(QLatin1Char('\\'));
}

bool Registry::OpenKey(const QString& key, bool canCreate)
{
    const QString path = Resolve(key);
    RegistryHive& hive = Hive();
    if (!hive.KeyExists(path)) {
        // A missing key is created only when asked, the hive is writable and the path is valid. On
        // false, the key that was open stays open.
        if (!canCreate || hive.ReadOnly() || !RegistryHive::IsValidKeyPath(path))
            return false;
        hive.CreateKey(path);
    }
    FCurrentPath = path;
    FOpen = true;
    return true;
}

void Registry::CloseKey()
{
    FOpen = false;
    FCurrentPath.clear();
}

bool Registry::KeyExists(const QString& key)
{
    return Hive().KeyExists(Resolve(key));
}

bool Registry::DeleteKey(const QString& key)
{
    const QString path = Resolve(key);
    // An empty path names the root, which is never deleted.
    if (RegistryHive::SplitPath(path).isEmpty())
        return false;
    return Hive().DeleteKey(path);
}

bool Registry::CopyKey(const QString& source, const QString& target)
{
    return Hive().CopyKey(Resolve(source), Resolve(target));
}

std::optional<RegValue> Registry::GetValue(const QString& name)
{
    // Without KEY_QUERY_VALUE or an open key, this reads as a missing value, which Require turns
    // into the get-failed error.
    if (!(FAccess & KEY_QUERY_VALUE) || !FOpen)
        return std::nullopt;
    return Hive().ReadValue(FCurrentPath, name);
}

bool Registry::ValueExists(const QString& name)
{
    return GetValue(name).has_value();
}

bool Registry::DeleteValue(const QString& name)
{
    if (!(FAccess & KEY_SET_VALUE) || !FOpen)
        return false;
    return Hive().DeleteValue(FCurrentPath, name);
}

RegValue Registry::Require(const QString& name, RegDataType type)
{
    std::optional<RegValue> value = GetValue(name);
    if (!value)
        throw GetFailed(name);
    // An ExpandString also satisfies a String read, but not the reverse.
    const bool stringKind = type == RegDataType::String && value->Type == RegDataType::ExpandString;
    if (value->Type != type && !stringKind)
        throw InvalidType(name);
    return *value;
}

int32_t Registry::ReadInteger(const QString& name)
{
    return int32_t(Require(name, RegDataType::Dword).Dword);
}

bool Registry::ReadBool(const QString& name)
{
    return ReadInteger(name) != 0;
}

QString Registry::ReadString(const QString& name)
{
    return Require(name, RegDataType::String).Text;
}

double Registry::ReadFloat(const QString& name)
{
    const QByteArray bytes = Require(name, RegDataType::Binary).Bytes;
    // Only an 8-byte Binary value counts as a double, the way WriteFloat stores it.
    if (bytes.size() != 8)
        throw InvalidType(name);
    double value;
    std::memcpy(&value, bytes.constData(), 8);
    return value;
}

int64_t Registry::ReadCurrency(const QString& name)
{
    const QByteArray bytes = Require(name, RegDataType::Binary).Bytes;
    if (bytes.size() != 8)
        throw InvalidType(name);
    int64_t value;
    std::memcpy(&value, bytes.constData(), 8);
    return value;
}

QByteArray Registry::ReadBinary(const QString& name)
{
    return Require(name, RegDataType::Binary).Bytes;
}

int Registry::ReadBinaryData(const QString& name, void* buffer, int bufSize)
{
    const QByteArray bytes = ReadBinary(name);
    // A buffer that is too small throws before anything is copied; an empty value returns 0
    // without touching the buffer.
    if (bytes.size() > bufSize)
        throw GetFailed(name);
    if (!bytes.isEmpty())
        std::memcpy(buffer, bytes.constData(), size_t(bytes.size()));
    return int(bytes.size());
}

void Registry::Write(const RegValue& value)
{
    // Writes need KEY_SET_VALUE and an open key. Unlike reads, failing either one throws instead
    // of returning nothing.
    if (!(FAccess & KEY_SET_VALUE) || !FOpen)
        throw ERegistryException(QStringLiteral("Failed to set data for '%1'").arg(value.Name));
    Hive().WriteValue(FCurrentPath, value);
}

void Registry::WriteInteger(const QString& name, int32_t value)
{
    Write(RegValue::MakeDword(name, uint32_t(value)));
}

void Registry::WriteBool(const QString& name, bool value)
{
    // Stored as Dword 1 or 0; ReadBool takes any non-zero Dword as true.
    WriteInteger(name, value ? 1 : 0);
}

void Registry::WriteString(const QString& name, const QString& value)
{
    Write(RegValue::MakeString(name, value));
}

void Registry::WriteExpandString(const QString& name, const QString& value)
{
    Write(RegValue::MakeString(name, value, true));
}

void Registry::WriteFloat(const QString& name, double value)
{
    Write(RegValue::MakeBinary(name, Bytes8(value)));
}

void Registry::WriteCurrency(const QString& name, int64_t scaled)
{
    Write(RegValue::MakeBinary(name, Bytes8(scaled)));
}

void Registry::WriteBinaryData(const QString& name, const void* buffer, int bufSize)
{
    Write(RegValue::MakeBinary(name, QByteArray(static_cast<const char*>(buffer), bufSize)));
}
