#pragma once
// One registry hive stored in one SQLite file.
//
// Keys are backslash paths below the hive's root ("Software\Ostrel\X").
// Leading, trailing and doubled backslashes are ignored. Key and value names
// are compared without regard to case and keep the case in which they were
// first written. Every write is one transaction (journal, busy timeout), so a
// crash never leaves a half-written hive and two processes writing at once
// both keep their values. Statements are prepared with bound values only.
//
// A file that is damaged or is not a hive raises ERegistryException naming the
// file; the file is never replaced or reset.

#include "platform/Exceptions.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

OST_DECLARE_EXCEPTION(ERegistryException, Exception)

// The value types of the registry, with their classic numbers.
enum class RegDataType : uint32_t {
    None = 0,
    String = 1,       // REG_SZ
    ExpandString = 2, // REG_EXPAND_SZ
    Binary = 3,       // REG_BINARY
    Dword = 4,        // REG_DWORD
};

QString RegDataTypeName(RegDataType type); // "REG_SZ", ...

struct RegValue {
    QString Name; // as first written
    RegDataType Type = RegDataType::None;
    uint32_t Dword = 0; // Dword
    QString Text;       // String, ExpandString
    QByteArray Bytes;   // Binary

    static RegValue MakeDword(const QString& name, uint32_t value);
    static RegValue MakeString(const QString& name, const QString& value, bool expand = false);
    static RegValue MakeBinary(const QString& name, const QByteArray& value);
    bool operator==(const RegValue&) const = default;
};

// Who reads a hive. A private hive (the user's) is made mode 0600 in folders
// of mode 0700 and keeps a WAL journal. A shared hive (the machine's: an
// administrator writes it, every user reads it) is made 0644 in folders of
// 0755 and keeps a rollback journal, because a WAL reader must be able to
// make the -wal and -shm files next to the hive, which a user cannot in the
// administrator's folder. The modes hold whatever the umask; files and
// folders that exist keep theirs.
enum class HiveScope { Private, Shared };

struct sqlite3;
struct sqlite3_stmt;

class RegistryHive {
public:
    // The hive of a file, opened once per process and shared. Creates the
    // file (and its folder) for scope when it does not exist. readOnly opens
    // an existing file without ever writing to it (a shared hive's reader
    // makes no file beside it either). The scope of the first opening in a
    // process holds.
    static std::shared_ptr<RegistryHive> Open(const QString& fileName, bool readOnly = false,
                                              HiveScope scope = HiveScope::Private);

    ~RegistryHive();
    RegistryHive(const RegistryHive&) = delete;
    RegistryHive& operator=(const RegistryHive&) = delete;

    const QString& FileName() const { return FFileName; }
    bool ReadOnly() const { return FReadOnly; }

    // The path's components, without empty ones.
    static QStringList SplitPath(const QString& path);
    // Key names are 1 to 255 characters long, as in the classic registry.
    static constexpr qsizetype kMaxKeyNameLength = 255;
    static bool IsValidKeyPath(const QString& path);

    bool KeyExists(const QString& path);
    // The key's path in its stored case; empty when it does not exist.
    std::optional<QString> StoredPath(const QString& path);
    void CreateKey(const QString& path);
    // Deletes the key with all its subkeys and values; false when missing.
    // The root cannot be deleted.
    bool DeleteKey(const QString& path);
    QStringList SubKeys(const QString& path);    // stored case, sorted ignoring case
    QList<RegValue> Values(const QString& path); // sorted by name ignoring case
    std::optional<RegValue> ReadValue(const QString& path, const QString& name);
    // Creates the key when needed; the value keeps the case of its first name.
    void WriteValue(const QString& path, const RegValue& value);
    bool DeleteValue(const QString& path, const QString& name);
    // Copies the values and all subkeys of source into target (created when
    // needed, existing values overwritten). False when source does not
    // exist. A target inside source is refused.
    bool CopyKey(const QString& source, const QString& target);

private:
    RegistryHive(QString fileName, bool readOnly, HiveScope scope);
    class Statement;
    class Transaction;
    class Snapshot;

    static int OnBusy(void* hive, int tries);
    [[noreturn]] void Fail(const QString& what) const;
    void Exec(const char* sql);
    void CheckAndPrepare();
    void PrepareJournal(bool fresh);
    std::optional<int64_t> FindKey(const QStringList& parts);
    int64_t EnsureKey(const QStringList& parts);
    void CopyTree(int64_t from, int64_t to);
    void RequireWritable() const;

    // Prepared once per text; a statement in use is prepared afresh.
    struct CachedStatement {
        sqlite3_stmt* Stmt = nullptr;
        bool InUse = false;
    };

    QString FFileName;
    bool FReadOnly;
    HiveScope FScope;
    sqlite3* FDb = nullptr;
    std::chrono::steady_clock::time_point FBusySince;
    mutable bool FFailedBusy = false; // the last Fail was a lock held elsewhere
    std::unordered_map<std::string, CachedStatement> FStatements;
    std::recursive_mutex FLock;
};
