#include "platform/RegistryHive.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr int64_t kRootKey = 1;
constexpr auto kBusyTimeout = std::chrono::seconds(10);
const char kFormat[] = "ostrel-registry-1";

// Sleeps before the next try at a lock that another process holds; false
// once the wait that began at since has lasted the whole time-out. The sleeps
// stay short: SQLite's own handler sleeps up to 100 ms between tries, and a
// process that writes in a loop takes the lock back in the moment between
// two of its transactions, so a waiter that sleeps long can wait out the
// whole time-out behind it.
bool WaitForLock(std::chrono::steady_clock::time_point since, int tries)
{
    if (std::chrono::steady_clock::now() - since >= kBusyTimeout)
        return false;
    std::this_thread::sleep_for(std::chrono::microseconds(tries < 10 ? 200 : 1000));
    return true;
}

QString Fold(const QString& name)
{
    return name.toCaseFolded();
}

// Makes the hive's file, empty (a new hive), and the folders above it that
// are missing, with the modes of its scope: set after creation, so that the
// umask does not narrow them. What exists is left as it is. SQLite makes the
// journal files with the mode of the hive's file.
void CreateHiveFile(const QString& fileName, HiveScope scope)
{
    const bool shared = scope == HiveScope::Shared;
    const mode_t folderMode = shared ? 0755 : 0700;
    const mode_t fileMode = shared ? 0644 : 0600;
    auto fail = [&](int code) {
        throw ERegistryException(QStringLiteral("Cannot open the registry file \"%1\": %2")
                                     .arg(fileName, QString::fromLocal8Bit(std::strerror(code))));
    };
    QStringList missing;
    for (QString dir = QFileInfo(fileName).absolutePath(); !QFileInfo::exists(dir);) {
        missing.prepend(dir);
        const QString parent = QFileInfo(dir).absolutePath();
        if (parent == dir)
            break;
        dir = parent;
    }
    for (const QString& dir : missing) {
        const QByteArray name = QFile::encodeName(dir);
        if (mkdir(name.constData(), folderMode) == 0)
            chmod(name.constData(), folderMode);
        else if (errno != EEXIST) // another process may just have made it
            fail(errno);
    }
    const int fd = open(QFile::encodeName(fileName).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, fileMode);
    if (fd >= 0) {
        fchmod(fd, fileMode);
        close(fd);
    } else if (errno != EEXIST) {
        fail(errno);
    }
}

std::mutex gHivesLock;
QHash<QString, std::weak_ptr<RegistryHive>>& Hives()
{
    static QHash<QString, std::weak_ptr<RegistryHive>> hives;
    return hives;
}
} // namespace

QString RegDataTypeName(RegDataType type)
{
    switch (type) {
    case RegDataType::String:
        return QStringLiteral("REG_SZ");
    case RegDataType::ExpandString:
        return QStringLiteral("REG_EXPAND_SZ");
    case RegDataType::Binary:
        return QStringLiteral("REG_BINARY");
    case RegDataType::Dword:
        return QStringLiteral("REG_DWORD");
    case RegDataType::None:
        break;
    }
    return QStringLiteral("REG_NONE");
}

RegValue RegValue::MakeDword(const QString& name, uint32_t value)
{
    RegValue v;
    v.Name = name;
    v.Type = RegDataType::Dword;
    v.Dword = value;
    return v;
}

RegValue RegValue::MakeString(const QString& name, const QString& value, bool expand)
{
    RegValue v;
    v.Name = name;
    v.Type = expand ? RegDataType::ExpandString : RegDataType::String;
    v.Text = value;
    return v;
}

RegValue RegValue::MakeBinary(const QString& name, const QByteArray& value)
{
    RegValue v;
    v.Name = name;
    v.Type = RegDataType::Binary;
    v.Bytes = value;
    return v;
}

// A prepared statement with bound values. Statements are prepared once per
// hive and text and reset after use; a text already in use further up (a
// recursion) gets a private statement, finalized when it goes.
class RegistryHive::Statement {
public:
    Statement(RegistryHive& hive, const char* sql) : FHive(hive)
    {
        CachedStatement& slot = hive.FStatements[sql];
        if (slot.Stmt && !slot.InUse) {
            FStmt = slot.Stmt;
        } else {
            if (sqlite3_prepare_v3(hive.FDb, sql, -1, SQLITE_PREPARE_PERSISTENT, &FStmt, nullptr) != SQLITE_OK)
                hive.Fail(QStringLiteral("cannot prepare a statement"));
            if (slot.Stmt)
                return; // the cached one is busy higher up: this one is private
            slot.Stmt = FStmt;
        }
        slot.InUse = true;
        FSlot = &slot;
    }
    ~Statement()
    {
        if (!FSlot) {
            sqlite3_finalize(FStmt);
            return;
        }
        sqlite3_reset(FStmt);
        sqlite3_clear_bindings(FStmt);
        FSlot->InUse = false;
    }

    Statement& Bind(int i, int64_t v)
    {
        Check(sqlite3_bind_int64(FStmt, i, v));
        return *this;
    }
    Statement& Bind(int i, const QString& v)
    {
        const QByteArray utf8 = v.toUtf8();
        Check(sqlite3_bind_text(FStmt, i, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT));
        return *this;
    }
    Statement& BindBlob(int i, const QByteArray& v)
    {
        // A null pointer would bind NULL; an empty value stays an empty blob.
        Check(v.isEmpty() ? sqlite3_bind_zeroblob(FStmt, i, 0)
                          : sqlite3_bind_blob(FStmt, i, v.constData(), int(v.size()), SQLITE_TRANSIENT));
        return *this;
    }
    // True while a row is there.
    bool Step()
    {
        const int rc = sqlite3_step(FStmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            FHive.Fail(QStringLiteral("a statement failed"));
        return false;
    }
    void Run()
    {
        while (Step()) {}
    }
    void Reset()
    {
        sqlite3_reset(FStmt);
        sqlite3_clear_bindings(FStmt);
    }
    int64_t Int(int col) const { return sqlite3_column_int64(FStmt, col); }
    QString Text(int col) const
    {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(FStmt, col)),
                                 sqlite3_column_bytes(FStmt, col));
    }
    QByteArray Blob(int col) const
    {
        const void* data = sqlite3_column_blob(FStmt, col);
        return QByteArray(static_cast<const char*>(data), sqlite3_column_bytes(FStmt, col));
    }

private:
    void Check(int rc)
    {
        if (rc != SQLITE_OK)
            FHive.Fail(QStringLiteral("cannot bind a value"));
    }
    RegistryHive& FHive;
    sqlite3_stmt* FStmt = nullptr;
    CachedStatement* FSlot = nullptr; // unordered_map nodes stay where they are
};

// One write transaction: taken at once (IMMEDIATE) so that two writers queue
// on the busy timeout instead of failing on a lock upgrade; rolled back
// unless committed.
class RegistryHive::Transaction {
public:
    explicit Transaction(RegistryHive& hive) : FHive(hive) { hive.Exec("BEGIN IMMEDIATE"); }
    ~Transaction()
    {
        if (!FDone)
            sqlite3_exec(FHive.FDb, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    void Commit()
    {
        FHive.Exec("COMMIT");
        FDone = true;
    }

private:
    RegistryHive& FHive;
    bool FDone = false;
};

// One read transaction around a lookup of several statements: a consistent
// view, and one set of file locks instead of one per statement.
class RegistryHive::Snapshot {
public:
    explicit Snapshot(RegistryHive& hive) : FHive(hive), FOwn(sqlite3_get_autocommit(hive.FDb) != 0)
    {
        if (FOwn)
            hive.Exec("BEGIN");
    }
    ~Snapshot()
    {
        if (FOwn)
            sqlite3_exec(FHive.FDb, "COMMIT", nullptr, nullptr, nullptr);
    }

private:
    RegistryHive& FHive;
    bool FOwn;
};

std::shared_ptr<RegistryHive> RegistryHive::Open(const QString& fileName, bool readOnly, HiveScope scope)
{
    const QString path = QFileInfo(fileName).absoluteFilePath();
    std::lock_guard guard(gHivesLock);
    const QString key = path + (readOnly ? QStringLiteral("\x01r") : QString());
    if (auto existing = Hives().value(key).lock())
        return existing;
    std::shared_ptr<RegistryHive> hive(new RegistryHive(path, readOnly, scope));
    Hives().insert(key, hive);
    return hive;
}

RegistryHive::RegistryHive(QString fileName, bool readOnly, HiveScope scope)
    : FFileName(std::move(fileName)), FReadOnly(readOnly), FScope(scope)
{
    if (!readOnly)
        CreateHiveFile(FFileName, scope);
    // Never SQLITE_OPEN_CREATE: SQLite would make the file with its own mode.
    const int flags = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    const int rc = sqlite3_open_v2(QFile::encodeName(FFileName).constData(), &FDb, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString reason = FDb ? QString::fromUtf8(sqlite3_errmsg(FDb)) : QStringLiteral("out of memory");
        sqlite3_close(FDb);
        FDb = nullptr;
        throw ERegistryException(QStringLiteral("Cannot open the registry file \"%1\": %2").arg(FFileName, reason));
    }
    try {
        sqlite3_busy_handler(FDb, &RegistryHive::OnBusy, this);
        // The busy handler waits for most locks, but SQLite refuses at once,
        // without it, where one statement has read and must then write while
        // another connection writes (a deadlock otherwise): switching a new
        // file to WAL does that, so two processes creating one hive collide
        // there. Such a refusal sends the whole preparation round again.
        const auto since = std::chrono::steady_clock::now();
        for (int tries = 0;; ++tries) {
            try {
                FFailedBusy = false;
                CheckAndPrepare();
                break;
            } catch (const ERegistryException&) {
                if (!FFailedBusy || !WaitForLock(since, tries))
                    throw;
            }
        }
    } catch (...) {
        for (auto& [sql, slot] : FStatements)
            sqlite3_finalize(slot.Stmt);
        FStatements.clear();
        sqlite3_close(FDb);
        FDb = nullptr;
        throw;
    }
}

RegistryHive::~RegistryHive()
{
    for (auto& [sql, slot] : FStatements)
        sqlite3_finalize(slot.Stmt);
    sqlite3_close(FDb);
    std::lock_guard guard(gHivesLock);
    for (auto it = Hives().begin(); it != Hives().end();) {
        if (it.value().expired())
            it = Hives().erase(it);
        else
            ++it;
    }
}

int RegistryHive::OnBusy(void* hive, int tries)
{
    auto* self = static_cast<RegistryHive*>(hive);
    if (tries == 0)
        self->FBusySince = std::chrono::steady_clock::now();
    return WaitForLock(self->FBusySince, tries) ? 1 : 0;
}

void RegistryHive::Fail(const QString& what) const
{
    const int code = sqlite3_errcode(FDb);
    FFailedBusy = (code & 0xFF) == SQLITE_BUSY;
    const QString reason = QString::fromUtf8(sqlite3_errmsg(FDb));
    if (code == SQLITE_CORRUPT || code == SQLITE_NOTADB)
        throw ERegistryException(
            QStringLiteral("The registry file \"%1\" is damaged or is not a registry file (%2); it was left unchanged")
                .arg(FFileName, reason));
    // A writer was killed in the middle of a write to a hive with a rollback
    // journal; only a connection that may write can undo it.
    if (sqlite3_extended_errcode(FDb) == SQLITE_READONLY_ROLLBACK)
        throw ERegistryException(
            QStringLiteral("The registry file \"%1\" holds a write that was cut off, which is undone when the file is "
                           "next opened for writing; it was left unchanged")
                .arg(FFileName));
    throw ERegistryException(QStringLiteral("Registry file \"%1\": %2: %3").arg(FFileName, what, reason));
}

void RegistryHive::Exec(const char* sql)
{
    if (sqlite3_exec(FDb, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        Fail(QString::fromLatin1(sql));
}

void RegistryHive::RequireWritable() const
{
    if (FReadOnly)
        throw ERegistryException(QStringLiteral("The registry file \"%1\" is open for reading only").arg(FFileName));
}

// Refuses a damaged file or a foreign database before anything is written
// to it, then sets the journal and makes the tables of a new file.
void RegistryHive::CheckAndPrepare()
{
    {
        Statement check(*this, "PRAGMA quick_check");
        const QString verdict = check.Step() ? check.Text(0) : QString();
        if (verdict != QLatin1String("ok"))
            throw ERegistryException(QStringLiteral("The registry file \"%1\" is damaged (%2); it was left unchanged")
                                         .arg(FFileName, verdict));
    }
    auto tableCount = [this] {
        Statement count(*this, "SELECT count(*) FROM sqlite_schema");
        count.Step();
        return count.Int(0);
    };
    auto isHive = [this] {
        {
            Statement table(*this, "SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = 'hive_info'");
            if (!table.Step())
                return false;
        }
        Statement format(*this, "SELECT value FROM hive_info WHERE name = 'format'");
        return format.Step() && format.Text(0) == QLatin1String(kFormat);
    };
    auto notAHive = [this] {
        return ERegistryException(
            QStringLiteral("The file \"%1\" is not a registry file; it was left unchanged").arg(FFileName));
    };
    const bool fresh = tableCount() == 0;
    if (!fresh) {
        if (!isHive())
            throw notAHive();
    } else if (FReadOnly) {
        throw notAHive();
    }
    if (FReadOnly)
        return;
    PrepareJournal(fresh);
    Transaction tx(*this);
    if (tableCount() == 0) { // checked again under the write lock: another process may have won
        Exec("CREATE TABLE hive_info(name TEXT PRIMARY KEY, value TEXT)");
        Exec("CREATE TABLE reg_keys(id INTEGER PRIMARY KEY, parent INTEGER REFERENCES reg_keys(id), "
             "name TEXT NOT NULL, fold TEXT NOT NULL, UNIQUE(parent, fold))");
        Exec("CREATE TABLE reg_values(key INTEGER NOT NULL REFERENCES reg_keys(id), name TEXT NOT NULL, "
             "fold TEXT NOT NULL, type INTEGER NOT NULL, data, PRIMARY KEY(key, fold)) WITHOUT ROWID");
        Statement info(*this, "INSERT INTO hive_info(name, value) VALUES('format', ?)");
        info.Bind(1, QString::fromLatin1(kFormat)).Run();
        Statement root(*this, "INSERT INTO reg_keys(id, parent, name, fold) VALUES(?, NULL, '', '')");
        root.Bind(1, kRootKey).Run();
    } else if (!isHive()) {
        throw notAHive();
    }
    tx.Commit();
}

// A private hive keeps a WAL (its readers never wait for a writer), set when
// the file is new: an existing file keeps its journal, so that a tool that
// opens the machine's hive by its file name never turns it to WAL. A shared
// hive keeps a rollback journal, which its readers need nothing but read
// access for; one that an earlier version left in WAL is switched when
// nobody else has it open (leaving WAL needs the file alone, and waiting for
// that could take forever), and until then stays as it is. Deleting the
// rollback journal is what commits, so the folder is synced after it too
// (EXTRA: FULL and that).
void RegistryHive::PrepareJournal(bool fresh)
{
    if (FScope == HiveScope::Private) {
        if (fresh)
            Exec("PRAGMA journal_mode = WAL");
        Exec("PRAGMA synchronous = FULL");
        return;
    }
    sqlite3_busy_handler(FDb, nullptr, nullptr);
    const int rc = sqlite3_exec(FDb, "PRAGMA journal_mode = DELETE", nullptr, nullptr, nullptr);
    sqlite3_busy_handler(FDb, &RegistryHive::OnBusy, this);
    if (rc != SQLITE_OK && (sqlite3_errcode(FDb) & 0xFF) != SQLITE_BUSY)
        Fail(QStringLiteral("PRAGMA journal_mode = DELETE"));
    Exec("PRAGMA synchronous = EXTRA");
}

QStringList RegistryHive::SplitPath(const QString& path)
{
    return path.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
}

std::optional<int64_t> RegistryHive::FindKey(const QStringList& parts)
{
    Statement find(*this, "SELECT id FROM reg_keys WHERE parent = ? AND fold = ?");
    int64_t id = kRootKey;
    for (const QString& part : parts) {
        find.Reset();
        find.Bind(1, id).Bind(2, Fold(part));
        if (!find.Step())
            return std::nullopt;
        id = find.Int(0);
    }
    return id;
}

bool RegistryHive::IsValidKeyPath(const QString& path)
{
    const QStringList parts = SplitPath(path);
    return std::all_of(parts.begin(), parts.end(), [](const QString& p) { return p.size() <= kMaxKeyNameLength; });
}

int64_t RegistryHive::EnsureKey(const QStringList& parts)
{
    for (const QString& part : parts)
        if (part.size() > kMaxKeyNameLength)
            throw ERegistryException(QStringLiteral("The registry key name \"%1...\" is longer than %2 characters")
                                         .arg(part.left(32))
                                         .arg(kMaxKeyNameLength));
    Statement find(*this, "SELECT id FROM reg_keys WHERE parent = ? AND fold = ?");
    Statement insert(*this, "INSERT INTO reg_keys(parent, name, fold) VALUES(?, ?, ?)");
    int64_t id = kRootKey;
    for (const QString& part : parts) {
        find.Reset();
        find.Bind(1, id).Bind(2, Fold(part));
        if (find.Step()) {
            id = find.Int(0);
            continue;
        }
        insert.Reset();
        insert.Bind(1, id).Bind(2, part).Bind(3, Fold(part)).Run();
        id = sqlite3_last_insert_rowid(FDb);
    }
    return id;
}

bool RegistryHive::KeyExists(const QString& path)
{
    std::lock_guard guard(FLock);
    Snapshot snapshot(*this);
    return FindKey(SplitPath(path)).has_value();
}

std::optional<QString> RegistryHive::StoredPath(const QString& path)
{
    std::lock_guard guard(FLock);
    Snapshot snapshot(*this);
    Statement find(*this, "SELECT id, name FROM reg_keys WHERE parent = ? AND fold = ?");
    int64_t id = kRootKey;
    QStringList stored;
    for (const QString& part : SplitPath(path)) {
        find.Reset();
        find.Bind(1, id).Bind(2, Fold(part));
        if (!find.Step())
            return std::nullopt;
        id = find.Int(0);
        stored << find.Text(1);
    }
    return stored.join(QLatin1Char('\\'));
}

void RegistryHive::CreateKey(const QString& path)
{
    std::lock_guard guard(FLock);
    const QStringList parts = SplitPath(path);
    if (FindKey(parts))
        return;
    RequireWritable();
    Transaction tx(*this);
    EnsureKey(parts);
    tx.Commit();
}

bool RegistryHive::DeleteKey(const QString& path)
{
    std::lock_guard guard(FLock);
    const QStringList parts = SplitPath(path);
    if (parts.isEmpty())
        throw ERegistryException(QStringLiteral("The root key of a registry file cannot be deleted"));
    RequireWritable();
    Transaction tx(*this);
    const auto id = FindKey(parts);
    if (!id)
        return false;
#define OST_SUBTREE                                                                                                    \
    "WITH RECURSIVE sub(id) AS (SELECT ? UNION ALL SELECT k.id FROM reg_keys k JOIN sub ON k.parent = sub.id) "
    Statement values(*this, OST_SUBTREE "DELETE FROM reg_values WHERE key IN sub");
    values.Bind(1, *id).Run();
    Statement keys(*this, OST_SUBTREE "DELETE FROM reg_keys WHERE id IN sub");
    keys.Bind(1, *id).Run();
#undef OST_SUBTREE
    tx.Commit();
    return true;
}

QStringList RegistryHive::SubKeys(const QString& path)
{
    std::lock_guard guard(FLock);
    Snapshot snapshot(*this);
    QStringList names;
    const auto id = FindKey(SplitPath(path));
    if (!id)
        return names;
    Statement list(*this, "SELECT name FROM reg_keys WHERE parent = ? ORDER BY fold");
    list.Bind(1, *id);
    while (list.Step())
        names << list.Text(0);
    return names;
}

namespace {
template <class S>
RegValue RowToValue(const S& row)
{
    RegValue v;
    v.Name = row.Text(0);
    v.Type = RegDataType(row.Int(1));
    switch (v.Type) {
    case RegDataType::Dword:
        v.Dword = uint32_t(row.Int(2));
        break;
    case RegDataType::String:
    case RegDataType::ExpandString:
        v.Text = row.Text(2);
        break;
    default:
        v.Bytes = row.Blob(2);
        break;
    }
    return v;
}
} // namespace

QList<RegValue> RegistryHive::Values(const QString& path)
{
    std::lock_guard guard(FLock);
    Snapshot snapshot(*this);
    QList<RegValue> values;
    const auto id = FindKey(SplitPath(path));
    if (!id)
        return values;
    Statement list(*this, "SELECT name, type, data FROM reg_values WHERE key = ? ORDER BY fold");
    list.Bind(1, *id);
    while (list.Step())
        values << RowToValue(list);
    return values;
}

std::optional<RegValue> RegistryHive::ReadValue(const QString& path, const QString& name)
{
    std::lock_guard guard(FLock);
    Snapshot snapshot(*this);
    const auto id = FindKey(SplitPath(path));
    if (!id)
        return std::nullopt;
    Statement read(*this, "SELECT name, type, data FROM reg_values WHERE key = ? AND fold = ?");
    read.Bind(1, *id).Bind(2, Fold(name));
    if (!read.Step())
        return std::nullopt;
    return RowToValue(read);
}

void RegistryHive::WriteValue(const QString& path, const RegValue& value)
{
    std::lock_guard guard(FLock);
    RequireWritable();
    Transaction tx(*this);
    const int64_t id = EnsureKey(SplitPath(path));
    Statement write(*this, "INSERT INTO reg_values(key, name, fold, type, data) VALUES(?, ?, ?, ?, ?) "
                           "ON CONFLICT(key, fold) DO UPDATE SET type = excluded.type, data = excluded.data");
    write.Bind(1, id).Bind(2, value.Name).Bind(3, Fold(value.Name)).Bind(4, int64_t(value.Type));
    switch (value.Type) {
    case RegDataType::Dword:
        write.Bind(5, int64_t(value.Dword));
        break;
    case RegDataType::String:
    case RegDataType::ExpandString:
        write.Bind(5, value.Text);
        break;
    default:
        write.BindBlob(5, value.Bytes);
        break;
    }
    write.Run();
    tx.Commit();
}

bool RegistryHive::DeleteValue(const QString& path, const QString& name)
{
    std::lock_guard guard(FLock);
    RequireWritable();
    Transaction tx(*this);
    const auto id = FindKey(SplitPath(path));
    if (!id)
        return false;
    Statement del(*this, "DELETE FROM reg_values WHERE key = ? AND fold = ?");
    del.Bind(1, *id).Bind(2, Fold(name)).Run();
    const bool deleted = sqlite3_changes(FDb) > 0;
    tx.Commit();
    return deleted;
}

bool RegistryHive::CopyKey(const QString& source, const QString& target)
{
    std::lock_guard guard(FLock);
    const QStringList from = SplitPath(source);
    const QStringList to = SplitPath(target);
    bool inside = to.size() >= from.size();
    for (qsizetype i = 0; inside && i < from.size(); ++i)
        inside = Fold(from[i]) == Fold(to[i]);
    if (inside)
        throw ERegistryException(
            QStringLiteral("The registry key \"%1\" cannot be copied into itself (\"%2\")").arg(source, target));
    RequireWritable();
    Transaction tx(*this);
    const auto fromId = FindKey(from);
    if (!fromId)
        return false;
    CopyTree(*fromId, EnsureKey(to));
    tx.Commit();
    return true;
}

void RegistryHive::CopyTree(int64_t from, int64_t to)
{
    Statement values(*this, "INSERT INTO reg_values(key, name, fold, type, data) "
                            "SELECT ?, name, fold, type, data FROM reg_values WHERE key = ? AND true "
                            "ON CONFLICT(key, fold) DO UPDATE SET type = excluded.type, data = excluded.data");
    values.Bind(1, to).Bind(2, from).Run();

    struct Child {
        int64_t Id;
        QString Name;
    };
    QList<Child> children;
    {
        Statement list(*this, "SELECT id, name FROM reg_keys WHERE parent = ?");
        list.Bind(1, from);
        while (list.Step())
            children.append({list.Int(0), list.Text(1)});
    }
    for (const Child& child : children) {
        int64_t childTo;
        {
            Statement ensure(*this, "INSERT INTO reg_keys(parent, name, fold) VALUES(?, ?, ?) "
                                    "ON CONFLICT(parent, fold) DO NOTHING");
            ensure.Bind(1, to).Bind(2, child.Name).Bind(3, Fold(child.Name)).Run();
            Statement find(*this, "SELECT id FROM reg_keys WHERE parent = ? AND fold = ?");
            find.Bind(1, to).Bind(2, Fold(child.Name));
            find.Step();
            childTo = find.Int(0);
        }
        CopyTree(child.Id, childTo);
    }
}
