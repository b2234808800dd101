#pragma once
// The registry object: one hive (current user or local machine), access
// rights and one open key, with typed reads and writes in the classic value
// formats. Reading a value of another type raises ERegistryException
// "Invalid data type for '<name>'".
//
// Hive files: HKEY_CURRENT_USER is <UserConfigFolder>/ostrel/registry/HKCU.sqlite3,
// private to the user; HKEY_LOCAL_MACHINE is $OST_HKLM_FILE, or
// /var/lib/ostrel/registry/HKLM.sqlite3, shared: every user reads it.

#include "platform/RegistryHive.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

enum class RegRootKey { LocalMachine, CurrentUser };

// Access rights, with the classic bit values.
constexpr uint32_t KEY_QUERY_VALUE = 0x0001;
constexpr uint32_t KEY_SET_VALUE = 0x0002;
constexpr uint32_t KEY_CREATE_SUB_KEY = 0x0004;
constexpr uint32_t KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr uint32_t KEY_READ = 0x20019;
constexpr uint32_t KEY_WRITE = 0x20006;
constexpr uint32_t KEY_ALL_ACCESS = 0xF003F;

// "HKEY_CURRENT_USER" or "HKEY_LOCAL_MACHINE".
QString RootKeyName(RegRootKey root);
// Accepts the full names and HKCU / HKLM, ignoring case.
std::optional<RegRootKey> RootKeyFromName(const QString& name);
// The file that holds the hive, and who reads it.
QString RegistryHiveFile(RegRootKey root);
HiveScope RegistryHiveScope(RegRootKey root);

class Registry {
public:
    explicit Registry(uint32_t access = KEY_ALL_ACCESS);

    RegRootKey RootKey() const { return FRootKey; }
    void SetRootKey(RegRootKey root); // closes the open key
    uint32_t Access() const { return FAccess; }
    void SetAccess(uint32_t access) { FAccess = access; }

    // A key starting with "\" is taken from the hive's root, any other from
    // the open key. False when the key does not exist (and canCreate is
    // false) or cannot be created.
    bool OpenKey(const QString& key, bool canCreate);
    void CloseKey();
    bool HasOpenKey() const { return FOpen; }
    QString CurrentPath() const { return FCurrentPath; }

    bool KeyExists(const QString& key);
    bool DeleteKey(const QString& key); // with all its subkeys and values
    bool CopyKey(const QString& source, const QString& target);
    bool ValueExists(const QString& name);
    bool DeleteValue(const QString& name);
    std::optional<RegValue> GetValue(const QString& name);

    int32_t ReadInteger(const QString& name);
    bool ReadBool(const QString& name);
    QString ReadString(const QString& name);   // REG_SZ or REG_EXPAND_SZ
    double ReadFloat(const QString& name);     // 8-byte REG_BINARY
    int64_t ReadCurrency(const QString& name); // 8-byte REG_BINARY: value x 10000
    QByteArray ReadBinary(const QString& name);
    // Copies the value into buffer; a value larger than bufSize raises.
    int ReadBinaryData(const QString& name, void* buffer, int bufSize);

    void WriteInteger(const QString& name, int32_t value);
    void WriteBool(const QString& name, bool value);
    void WriteString(const QString& name, const QString& value);
    void WriteExpandString(const QString& name, const QString& value);
    void WriteFloat(const QString& name, double value);
    void WriteCurrency(const QString& name, int64_t scaled);
    void WriteBinaryData(const QString& name, const void* buffer, int bufSize);

    // The hive of the current root key, opened on first use.
    RegistryHive& Hive();

private:
    QString Resolve(const QString& key) const;
    RegValue Require(const QString& name, RegDataType type);
    void Write(const RegValue& value);

    RegRootKey FRootKey = RegRootKey::CurrentUser;
    uint32_t FAccess;
    bool FOpen = false;
    QString FCurrentPath; // of the open key, without leading backslash
    std::shared_ptr<RegistryHive> FHive;
};
