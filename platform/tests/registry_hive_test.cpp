/*
 * Tests the SQLite-backed registry hive: typed values, names compared without case that keep their
 * first-written case, odd names stored literally, key deletion and recursive copying. It also
 * checks that damaged or foreign files are refused and left byte-for-byte unchanged, and that each
 * scope gets its journal. Concurrency and crashes are checked with forked children. Each test
 * works in its own temporary folder through the fixture. The parameterised suite runs the locking
 * and crash tests once per HiveScope, so both the WAL and the rollback journal are covered.
 * Children report through exit codes that ExitCode collects.
 */
#include "platform/RegistryHive.h"
#include "common/tests/QtPrinters.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <vector>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
class RegistryHiveTest : public ::testing::Test {
protected:
    QString File(const char* name) const { return FDir.filePath(QLatin1String(name)); }
    // Opens the fixture's default hive file with write access and the private scope.
    std::shared_ptr<RegistryHive> Hive() { return RegistryHive::Open(File("hive.sqlite3")); }

    // Yields an empty array for a file that cannot be opened, so comparing against recorded
    // content also catches a file that vanished.
    static QByteArray Bytes(const QString& file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    template <class F>
    static QString Error(F f)
    {
        // Returns the message of an ERegistryException. When nothing is raised it records a
        // failure and returns empty text, so callers checking for a non-empty message fail too.
        // Other exceptions pass through.
        try {
            f();
        } catch (const ERegistryException& e) {
            return e.Message();
        }
        ADD_FAILURE() << "nothing raised";
        return QString();
    }

    // Runs body in a child process that ends with _exit (no test teardown).
    template <class F>
    static pid_t Child(F body)
    {
        // The child maps any escaping exception to exit code 3 and success to 0. Bodies use other
        // codes, such as 4, 5 and 6, for their own setup failures.
        const pid_t pid = fork();
        if (pid == 0) {
            try {
                body();
            } catch (const std::exception& e) {
                fprintf(stderr, "child %d: %s\n", int(getpid()), e.what());
                _exit(3);
            } catch (...) {
                _exit(3);
            }
            _exit(0);
        }
        return pid;
    }

    // The first column of every row of a query, read with a plain connection.
    static QStringList Rows(const QString& file, const char* sql)
    {
        // Uses its own read-only sqlite connection, independent of RegistryHive, so the test sees
        // what is really in the file. sqlite3_finalize and sqlite3_close accept null, so the
        // cleanup also runs after a failed open or prepare.
        QStringList rows;
        sqlite3* db = nullptr;
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
            sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK)
            while (sqlite3_step(stmt) == SQLITE_ROW)
                rows << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        else
            ADD_FAILURE() << sqlite3_errmsg(db);
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        return rows;
    }

    static int ExitCode(pid_t pid)
    {
        int status = 0;
        waitpid(pid, &status, 0);
        // A signal is returned as its negated number, so a child ended by SIGKILL yields -SIGKILL.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    }

    // Each test gets a fresh folder, removed with the fixture.
    QTemporaryDir FDir;
};

// Locking and crashes, with either journal: the WAL of a private hive and the
// rollback journal of a shared one.
class RegistryHiveJournalTest : public RegistryHiveTest, public ::testing::WithParamInterface<HiveScope> {
protected:
    // Every opening in the parameterised tests is writable and uses the scope under test.
    std::shared_ptr<RegistryHive> Open(const QString& file) { return RegistryHive::Open(file, false, GetParam()); }
};
INSTANTIATE_TEST_SUITE_P(Scopes, RegistryHiveJournalTest, ::testing::Values(HiveScope::Private, HiveScope::Shared),
                         [](const auto& info) { return info.param == HiveScope::Private ? "Private" : "Shared"; });
} // namespace

// Covers the extremes of each value type: the largest DWORD, an empty string, an expandable
// string, binary data holding a zero byte, and empty binary data.
TEST_F(RegistryHiveTest, TypedValuesReadBack)
{
    auto hive = Hive();
    const QString key = QStringLiteral("Software\\Ostrel");
    const RegValue values[] = {
        RegValue::MakeDword(QStringLiteral("Kind"), 0xFFFFFFFFu),
        RegValue::MakeString(QStringLiteral("Path"), QStringLiteral("\\\\srv\\share")),
        RegValue::MakeString(QStringLiteral("Empty"), QString()),
        RegValue::MakeString(QStringLiteral("Home"), QStringLiteral("%HOME%\\x"), true),
        RegValue::MakeBinary(QStringLiteral("Blob"), QByteArray("\x00\x01\xff", 3)),
        RegValue::MakeBinary(QStringLiteral("NoBytes"), QByteArray()),
    };
    for (const RegValue& v : values)
        hive->WriteValue(key, v);
    for (const RegValue& v : values) {
        // The lookup upper-cases both the path and the name. RegValue equality compares Name too,
        // so the read value must carry the name's original case.
        const auto read = hive->ReadValue(QStringLiteral("SOFTWARE\\ostrel"), v.Name.toUpper());
        ASSERT_TRUE(read) << v.Name.toStdString();
        EXPECT_EQ(*read, v) << v.Name.toStdString();
    }
    EXPECT_EQ(hive->Values(key).size(), 6);
    EXPECT_FALSE(hive->ReadValue(key, QStringLiteral("Missing")));
    // A missing value and a missing key both yield an empty optional instead of raising.
    EXPECT_FALSE(hive->ReadValue(QStringLiteral("No\\Such"), QStringLiteral("Kind")));
}

TEST_F(RegistryHiveTest, NamesKeepTheCaseFirstWritten)
{
    auto hive = Hive();
    // Leading and trailing backslashes here, and the doubled one in the next path, must not create
    // extra or empty key levels.
    hive->CreateKey(QStringLiteral("\\Software\\Ostrel\\"));
    hive->WriteValue(QStringLiteral("SOFTWARE\\\\OSTREL\\ClientUpdater"),
                     RegValue::MakeDword(QStringLiteral("UpdateKind"), 1));
    // The second write, in other case, replaces the number but neither the value's name nor the
    // key's stored case.
    hive->WriteValue(QStringLiteral("software\\ostrel\\clientupdater"),
                     RegValue::MakeDword(QStringLiteral("UPDATEKIND"), 2));
    EXPECT_EQ(hive->StoredPath(QStringLiteral("software\\OSTREL\\clientUPDATER")),
              QStringLiteral("Software\\Ostrel\\ClientUpdater"));
    const auto values = hive->Values(QStringLiteral("Software\\Ostrel\\ClientUpdater"));
    ASSERT_EQ(values.size(), 1);
    EXPECT_EQ(values[0].Name, QStringLiteral("UpdateKind"));
    EXPECT_EQ(values[0].Dword, 2u);
    EXPECT_EQ(hive->SubKeys(QStringLiteral("software")), QStringList{QStringLiteral("Ostrel")});
    // Cyrillic letters are compared without regard to case as well.
    hive->CreateKey(QStringLiteral("Ключ"));
    EXPECT_TRUE(hive->KeyExists(QStringLiteral("КЛЮЧ")));
}

// Each name is used both as a subkey and as a value name and text. The names hold quotes, format
// specifiers, text that would change a statement if it were spliced into SQL, Cyrillic letters, an
// emoji, a tab and pattern characters.
TEST_F(RegistryHiveTest, OddNamesAreStoredUnchanged)
{
    auto hive = Hive();
    const QStringList names = {
        QStringLiteral("it's \"quoted\""),
        QStringLiteral("100% %s %1 %%"),
        QStringLiteral("x'); DROP TABLE reg_keys; --"),
        QStringLiteral("Обновление клиентской части"),
        QStringLiteral("emoji \U0001F600 and tab\there"),
        QStringLiteral("_under_ and *star* ?"),
    };
    for (const QString& name : names) {
        hive->WriteValue(QStringLiteral("Odd\\") + name, RegValue::MakeString(name, name));
        hive->WriteValue(QStringLiteral("Odd"), RegValue::MakeString(name, name));
    }
    QStringList sorted = names;
    // SubKeys must order like the UTF-8 bytes of the case-folded names. "100% …" comes first, then
    // "_under_ …" (0x5F), "emoji …", "it's …" and "x'); …". The Cyrillic name comes last because
    // its UTF-8 bytes are above 0x7F.
    std::sort(sorted.begin(), sorted.end(),
              [](const QString& a, const QString& b) { return a.toCaseFolded().toUtf8() < b.toCaseFolded().toUtf8(); });
    EXPECT_EQ(hive->SubKeys(QStringLiteral("Odd")), sorted);
    for (const QString& name : names) {
        EXPECT_EQ(hive->StoredPath(QStringLiteral("Odd\\") + name), QStringLiteral("Odd\\") + name);
        EXPECT_EQ(hive->ReadValue(QStringLiteral("Odd\\") + name, name)->Text, name);
        EXPECT_EQ(hive->ReadValue(QStringLiteral("Odd"), name)->Name, name);
    }
    // "_" and "%" are no wildcards: a similar name is not found.
    EXPECT_FALSE(hive->KeyExists(QStringLiteral("Odd\\aunderaand *star* ?")));
    // "100%" is a prefix of the stored "100% %s %1 %%", so a search that treated % as a wildcard
    // would wrongly find it.
    EXPECT_FALSE(hive->ReadValue(QStringLiteral("Odd"), QStringLiteral("100%")));
}

TEST_F(RegistryHiveTest, DeleteValuesAndKeys)
{
    auto hive = Hive();
    hive->WriteValue(QStringLiteral("A\\B\\C"), RegValue::MakeDword(QStringLiteral("v"), 1));
    hive->WriteValue(QStringLiteral("A\\B"), RegValue::MakeDword(QStringLiteral("v"), 2));
    hive->WriteValue(QStringLiteral("A\\Other"), RegValue::MakeDword(QStringLiteral("v"), 3));
    // Deleting ignores case and reports whether something was removed. A second delete, or one on
    // a missing key, returns false without raising.
    EXPECT_TRUE(hive->DeleteValue(QStringLiteral("a\\b"), QStringLiteral("V")));
    EXPECT_FALSE(hive->DeleteValue(QStringLiteral("a\\b"), QStringLiteral("V")));
    EXPECT_FALSE(hive->DeleteValue(QStringLiteral("a\\missing"), QStringLiteral("V")));
    // Removing a key's last value leaves the key in place.
    EXPECT_TRUE(hive->KeyExists(QStringLiteral("A\\B")));

    // Deletes the whole subtree below A\B, including C and its value, but not the sibling A\Other.
    EXPECT_TRUE(hive->DeleteKey(QStringLiteral("A\\B")));
    EXPECT_FALSE(hive->KeyExists(QStringLiteral("A\\B\\C")));
    EXPECT_FALSE(hive->DeleteKey(QStringLiteral("A\\B")));
    EXPECT_EQ(hive->ReadValue(QStringLiteral("A\\Other"), QStringLiteral("v"))->Dword, 3u);
    // A key made again under the old name starts empty.
    hive->CreateKey(QStringLiteral("A\\B\\C"));
    EXPECT_TRUE(hive->Values(QStringLiteral("A\\B\\C")).isEmpty());
    // "\\" splits into no parts, so it names the root, which cannot be deleted.
    EXPECT_FALSE(Error([&] { hive->DeleteKey(QStringLiteral("\\")); }).isEmpty());
    // 256 characters is one over kMaxKeyNameLength and raises an error. 255 is accepted, and the
    // test would fail if it raised.
    EXPECT_FALSE(Error([&] { hive->CreateKey(QString(256, QLatin1Char('k'))); }).isEmpty());
    hive->CreateKey(QString(255, QLatin1Char('k')));
}

TEST_F(RegistryHiveTest, CopyKeyCopiesAllLevels)
{
    auto hive = Hive();
    const QString from = QStringLiteral("Software\\Ostrel\\ClientUpdater\\2.44");
    hive->WriteValue(from + QStringLiteral("\\Updater"), RegValue::MakeDword(QStringLiteral("UpdateKind"), 4));
    hive->WriteValue(from + QStringLiteral("\\Updater\\Deep\\Deeper"),
                     RegValue::MakeString(QStringLiteral("s"), QStringLiteral("x")));
    hive->WriteValue(from, RegValue::MakeBinary(QStringLiteral("b"), QByteArray("\1\2", 2)));
    const QString to = QStringLiteral("Software\\Ostrel\\ClientUpdater\\2.45");
    // The target already exists with the key in other case, one value to be overwritten
    // (UPDATEKIND=1) and one of its own (Own=7).
    hive->WriteValue(to + QStringLiteral("\\updater"), RegValue::MakeDword(QStringLiteral("UPDATEKIND"), 1));
    hive->WriteValue(to + QStringLiteral("\\updater"), RegValue::MakeDword(QStringLiteral("Own"), 7));

    EXPECT_TRUE(hive->CopyKey(from, to));
    // The copy merges rather than replaces. UpdateKind becomes 4, Own stays 7, and the target
    // keeps its stored "updater" case.
    EXPECT_EQ(hive->ReadValue(to + QStringLiteral("\\Updater"), QStringLiteral("UpdateKind"))->Dword, 4u);
    EXPECT_EQ(hive->ReadValue(to + QStringLiteral("\\Updater"), QStringLiteral("Own"))->Dword, 7u);
    EXPECT_EQ(hive->ReadValue(to + QStringLiteral("\\Updater\\Deep\\Deeper"), QStringLiteral("s"))->Text,
              QStringLiteral("x"));
    EXPECT_EQ(hive->ReadValue(to, QStringLiteral("b"))->Bytes, QByteArray("\1\2", 2));
    EXPECT_EQ(hive->StoredPath(to + QStringLiteral("\\Updater")), to + QStringLiteral("\\updater"));
    // The source stays.
    EXPECT_EQ(hive->ReadValue(from + QStringLiteral("\\Updater"), QStringLiteral("UpdateKind"))->Dword, 4u);

    // A missing source returns false and must not create the target.
    EXPECT_FALSE(hive->CopyKey(QStringLiteral("No\\Such"), QStringLiteral("Target")));
    EXPECT_FALSE(hive->KeyExists(QStringLiteral("Target")));
    EXPECT_FALSE(Error([&] { hive->CopyKey(from, from + QStringLiteral("\\Updater\\Copy")); }).isEmpty());
    // The same path in other case is the same key, so it counts as a target inside the source and
    // is refused too.
    EXPECT_FALSE(Error([&] { hive->CopyKey(from, from.toUpper()); }).isEmpty());
}

TEST_F(RegistryHiveTest, DamagedFilesAreNamedAndLeftAlone)
{
    {
        // Builds a real hive of 300 values spread over seven keys, so the damaged copies below cut
        // into actual data. The block drops the test's reference before the bytes are read.
        auto hive = RegistryHive::Open(File("full.sqlite3"));
        for (int i = 0; i < 300; ++i)
            hive->WriteValue(QStringLiteral("Key%1").arg(i % 7),
                             RegValue::MakeString(QStringLiteral("V%1").arg(i), QString(100, QLatin1Char('x'))));
    }
    QByteArray full = Bytes(File("full.sqlite3"));
    // The file must be larger than 16 KiB so that the XOR over bytes 4096 to 8191 falls inside it,
    // and half the file still holds data.
    ASSERT_GT(full.size(), 16384);

    struct Case {
        const char* name;
        QByteArray content;
    };
    QByteArray flipped = full;
    for (qsizetype i = 4096; i < 8192; ++i)
        flipped[i] = char(flipped[i] ^ 0x5A);
    const Case cases[] = {
        {"text.sqlite3", QByteArray("not a database at all\n").repeated(100)},
        {"truncated.sqlite3", full.left(full.size() / 2)},
        {"flipped.sqlite3", flipped},
        {"header.sqlite3", full.left(100)},
    };
    for (const Case& c : cases) {
        const QString file = File(c.name);
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.content);
        f.close();
        for (bool readOnly : {false, true}) {
            // Whichever step raises, whether opening, writing or reading, the message must name
            // the file. The file must keep its exact bytes, and no non-empty -wal file may appear
            // beside it.
            const QString message = Error([&] {
                auto hive = RegistryHive::Open(file, readOnly);
                hive->WriteValue(QStringLiteral("Key1"), RegValue::MakeDword(QStringLiteral("V"), 1));
                for (int i = 0; i < 7; ++i)
                    hive->Values(QStringLiteral("Key%1").arg(i));
            });
            EXPECT_TRUE(message.contains(file)) << c.name << ": " << message.toStdString();
            EXPECT_EQ(Bytes(file), c.content) << c.name;
            EXPECT_FALSE(QFile::exists(file + QStringLiteral("-wal")) &&
                         Bytes(file + QStringLiteral("-wal")).size() > 0)
                << c.name;
        }
    }
}

TEST_F(RegistryHiveTest, EmptyAndForeignFiles)
{
    // An empty file is a new, empty hive.
    const QString empty = File("empty.sqlite3");
    {
        QFile f(empty);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // A null path names the root, whose subkey list is empty in a new hive.
    EXPECT_TRUE(RegistryHive::Open(empty)->SubKeys(QString()).isEmpty());

    // Somebody else's SQLite database is refused and left as it is.
    const QString other = File("other.sqlite3");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(other.toUtf8().constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE t(x); INSERT INTO t VALUES(1);", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    const QByteArray before = Bytes(other);
    for (bool readOnly : {false, true}) {
        // An SQLite database without the hive's marker is refused in both modes, with a message
        // naming the file.
        const QString message = Error([&] { RegistryHive::Open(other, readOnly); });
        EXPECT_TRUE(message.contains(QStringLiteral("not a registry file"))) << message.toStdString();
        EXPECT_TRUE(message.contains(other));
    }
    EXPECT_EQ(Bytes(other), before);

    // Reading a hive that is not there creates nothing.
    EXPECT_FALSE(Error([&] { RegistryHive::Open(File("absent.sqlite3"), true); }).isEmpty());
    EXPECT_FALSE(QFile::exists(File("absent.sqlite3")));
}

// A new file gets the journal of its scope. Opened as private, an existing
// file keeps its journal; opened as shared, one left in WAL is switched to the
// rollback journal once nobody else has it open, and used as it is until then.
TEST_F(RegistryHiveTest, JournalFollowsTheScope)
{
    const QString priv = File("private.sqlite3");
    const QString shared = File("shared.sqlite3");
    const QString key = QStringLiteral("K");
    // Reads the journal mode through a plain connection, which reports the mode stored in the
    // file.
    auto journal = [](const QString& file) { return Rows(file, "PRAGMA journal_mode"); };
    auto write = [&](const std::shared_ptr<RegistryHive>& hive, uint32_t v) {
        hive->WriteValue(key, RegValue::MakeDword(QStringLiteral("v"), v));
    };
    write(RegistryHive::Open(priv), 1);
    write(RegistryHive::Open(shared, false, HiveScope::Shared), 1);
    EXPECT_EQ(journal(priv), QStringList{QStringLiteral("wal")});
    EXPECT_EQ(journal(shared), QStringList{QStringLiteral("delete")});
    // A file created as shared and opened again as private keeps its rollback journal.
    write(RegistryHive::Open(shared), 2);
    EXPECT_EQ(journal(shared), QStringList{QStringLiteral("delete")});

    {
        // While this reader keeps the private file open, a shared opening must leave the file in
        // WAL, yet its write is still seen by the reader.
        const auto reader = RegistryHive::Open(priv, true);
        write(RegistryHive::Open(priv, false, HiveScope::Shared), 2);
        EXPECT_EQ(reader->ReadValue(key, QStringLiteral("v"))->Dword, 2u);
        EXPECT_EQ(journal(priv), QStringList{QStringLiteral("wal")});
    }
    // Once the reader is gone, the shared opening switches the file to the rollback journal, and
    // the -wal and -shm files disappear.
    write(RegistryHive::Open(priv, false, HiveScope::Shared), 3);
    EXPECT_FALSE(QFile::exists(priv + QStringLiteral("-wal")));
    EXPECT_FALSE(QFile::exists(priv + QStringLiteral("-shm")));
    EXPECT_EQ(journal(priv), QStringList{QStringLiteral("delete")});
    EXPECT_EQ(RegistryHive::Open(priv, true)->ReadValue(key, QStringLiteral("v"))->Dword, 3u);
}

TEST_P(RegistryHiveJournalTest, TwoProcessesWritingAtOnceBothKeepTheirValues)
{
    // Two forked writers each put 150 distinct values into one key at the same time. A write
    // refused as busy would end a child with code 3, and a lost write would show in the count of
    // 300 values.
    const QString file = File("shared.sqlite3");
    constexpr int kEach = 150;
    auto writer = [&](const char* prefix) {
        return Child([&] {
            auto hive = Open(file);
            for (int i = 0; i < kEach; ++i)
                hive->WriteValue(
                    QStringLiteral("Shared\\Key"),
                    RegValue::MakeDword(QStringLiteral("%1%2").arg(QLatin1String(prefix)).arg(i), uint32_t(i)));
        });
    };
    const pid_t a = writer("a");
    const pid_t b = writer("b");
    EXPECT_EQ(ExitCode(a), 0);
    EXPECT_EQ(ExitCode(b), 0);
    auto hive = Open(file);
    const auto values = hive->Values(QStringLiteral("Shared\\Key"));
    EXPECT_EQ(values.size(), 2 * kEach);
    for (int i = 0; i < kEach; ++i) {
        EXPECT_EQ(hive->ReadValue(QStringLiteral("Shared\\Key"), QStringLiteral("a%1").arg(i))->Dword, uint32_t(i));
        EXPECT_EQ(hive->ReadValue(QStringLiteral("Shared\\Key"), QStringLiteral("b%1").arg(i))->Dword, uint32_t(i));
    }
}

// Another process holds the write lock of a new file, as a process that is
// creating the hive does: the opener waits for it (switching the file to WAL
// reads and then writes, which SQLite refuses at once, without its busy
// handler, while the other writer holds the lock).
TEST_P(RegistryHiveJournalTest, OpeningWaitsForAProcessThatIsCreatingTheFile)
{
    const QString file = File("creating.sqlite3");
    // The pipe makes the parent open the file only after the child holds the write lock. The child
    // keeps the lock for 300 ms before committing.
    int locked[2];
    ASSERT_EQ(pipe(locked), 0);
    const pid_t pid = Child([&] {
        sqlite3* db = nullptr;
        if (sqlite3_open(QFile::encodeName(file).constData(), &db) != SQLITE_OK ||
            sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
            _exit(5);
        if (write(locked[1], "L", 1) != 1)
            _exit(6);
        QThread::msleep(300);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    });
    char c = 0;
    ASSERT_EQ(read(locked[0], &c, 1), 1);
    close(locked[0]);
    close(locked[1]);
    // Opening and writing must wait for the lock instead of failing at once as busy.
    auto hive = Open(file);
    hive->WriteValue(QStringLiteral("Key"), RegValue::MakeDword(QStringLiteral("v"), 7));
    // Exit 0 confirms that the child's own lock and commit steps did not fail (codes 5 and 6).
    EXPECT_EQ(ExitCode(pid), 0);
    EXPECT_EQ(hive->ReadValue(QStringLiteral("Key"), QStringLiteral("v"))->Dword, 7u);
}

// Processes that start at the same moment on a file that does not exist yet
// (the updater, a second updater, the client program) all create, open and
// write it without an error, and every value is kept.
TEST_P(RegistryHiveJournalTest, ProcessesOpeningANewHiveAtOnceAllKeepTheirValues)
{
    const QString file = File("new.sqlite3");
    constexpr int kProcesses = 8;
    constexpr int kEach = 100;
    auto own = [](int p) { return QStringLiteral("Own\\P%1").arg(p); };
    // Every child blocks reading the gate until all write ends are closed. Each child closes its
    // own copy first, so read returns 0 for all of them once the parent closes its end after
    // forking the last one.
    int gate[2];
    ASSERT_EQ(pipe(gate), 0);
    std::vector<pid_t> pids;
    for (int p = 0; p < kProcesses; ++p)
        pids.push_back(Child([&, p] {
            close(gate[1]);
            char c;
            // A byte read, or an error, means the release did not happen as planned, so the child
            // exits 4.
            if (read(gate[0], &c, 1) != 0) // the end of the pipe releases all at once
                _exit(4);
            auto hive = Open(file);
            for (int i = 0; i < kEach; ++i) {
                hive->WriteValue(own(p), RegValue::MakeDword(QStringLiteral("v%1").arg(i), uint32_t(i)));
                hive->WriteValue(QStringLiteral("Shared"),
                                 RegValue::MakeDword(QStringLiteral("p%1v%2").arg(p).arg(i), uint32_t(p * kEach + i)));
            }
        }));
    close(gate[0]);
    close(gate[1]);
    for (pid_t pid : pids)
        EXPECT_EQ(ExitCode(pid), 0);

    auto hive = Open(file);
    const auto shared = hive->Values(QStringLiteral("Shared"));
    // Eight processes with 100 values each give 800 values under Shared and 100 in each own key.
    // Counting both, found must reach 1600.
    EXPECT_EQ(shared.size(), kProcesses * kEach);
    int found = 0;
    for (int p = 0; p < kProcesses; ++p) {
        EXPECT_EQ(hive->Values(own(p)).size(), kEach) << p;
        for (int i = 0; i < kEach; ++i) {
            const auto o = hive->ReadValue(own(p), QStringLiteral("v%1").arg(i));
            const auto s = hive->ReadValue(QStringLiteral("Shared"), QStringLiteral("p%1v%2").arg(p).arg(i));
            found += (o && o->Dword == uint32_t(i)) + (s && s->Dword == uint32_t(p * kEach + i));
        }
    }
    EXPECT_EQ(found, 2 * kProcesses * kEach);

    // One schema and one format marker, as a single process makes them.
    Open(File("alone.sqlite3"));
    const char* schema = "SELECT type || ' ' || name || ': ' || ifnull(sql, '') FROM sqlite_schema ORDER BY name";
    const char* info = "SELECT name || '=' || value FROM hive_info ORDER BY name";
    // Racing creators must leave the same schema and marker rows as a single process does, with no
    // duplicate tables or format rows.
    EXPECT_EQ(Rows(file, schema), Rows(File("alone.sqlite3"), schema));
    EXPECT_EQ(Rows(file, info), Rows(File("alone.sqlite3"), info));
    EXPECT_EQ(Rows(file, info), QStringList{QStringLiteral("format=ostrel-registry-1")});
}

TEST_P(RegistryHiveJournalTest, KilledWriterLeavesAReadableStore)
{
    const QString file = File("killed.sqlite3");
    constexpr int kValuesPerCopy = 12;
    {
        auto hive = Open(file);
        // Template\Sub gets 12 values, which every copy must carry in full.
        for (int i = 0; i < kValuesPerCopy; ++i)
            hive->WriteValue(QStringLiteral("Template\\Sub"),
                             RegValue::MakeDword(QStringLiteral("v%1").arg(i), uint32_t(i)));
    }
    // Each copy is one transaction: it is there with all its values or not at all.
    const pid_t pid = Child([&] {
        auto hive = Open(file);
        for (int n = 0;; ++n)
            hive->CopyKey(QStringLiteral("Template"), QStringLiteral("Copies\\C%1").arg(n));
    });
    // Polls every 10 ms, up to 3000 times, with a new read-only opening each time, which reads
    // while the child writes. Once 20 copies are visible it kills the child mid-loop.
    for (int polls = 0; polls < 3000; ++polls) {
        QThread::msleep(10);
        if (RegistryHive::Open(file, true)->SubKeys(QStringLiteral("Copies")).size() >= 20)
            break;
    }
    kill(pid, SIGKILL);
    EXPECT_EQ(ExitCode(pid), -SIGKILL);

    auto hive = Open(file);
    const QStringList copies = hive->SubKeys(QStringLiteral("Copies"));
    EXPECT_GE(copies.size(), 20);
    // Every copy that is visible after the kill must hold all 12 values, and the hive must still
    // accept writes afterwards.
    for (const QString& copy : copies)
        EXPECT_EQ(hive->Values(QStringLiteral("Copies\\") + copy + QStringLiteral("\\Sub")).size(), kValuesPerCopy)
            << copy.toStdString();
    hive->WriteValue(QStringLiteral("After"), RegValue::MakeDword(QStringLiteral("ok"), 1));
    EXPECT_EQ(hive->ReadValue(QStringLiteral("after"), QStringLiteral("OK"))->Dword, 1u);
}

// A writer killed while the rollback journal of a shared hive holds pages it
// has already put into the file: a reader cannot undo that, says so and
// changes nothing; the next writer undoes it.
TEST_F(RegistryHiveTest, WriteCutOffInASharedHiveIsUndoneByTheNextWriter)
{
    const QString file = File("shared.sqlite3");
    // A shared hive uses the rollback journal, which is needed for the hot-journal case below.
    RegistryHive::Open(file, false, HiveScope::Shared)
        ->WriteValue(QStringLiteral("Key"), RegValue::MakeDword(QStringLiteral("v"), 1));
    int written[2];
    ASSERT_EQ(pipe(written), 0);
    const pid_t pid = Child([&] {
        // A page cache of one page makes SQLite write pages into the file long before the commit.
        sqlite3* db = nullptr;
        // About 500 inserts of 1000-byte blobs overflow the one-page cache. Changed pages reach
        // the file before the commit, while their old content sits in the -journal file. Type 3 is
        // RegDataType::Binary.
        if (sqlite3_open(QFile::encodeName(file).constData(), &db) != SQLITE_OK ||
            sqlite3_exec(db,
                         "PRAGMA cache_size = 1; BEGIN IMMEDIATE; "
                         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 500) "
                         "INSERT INTO reg_values(key, name, fold, type, data) "
                         "SELECT 1, 'n' || i, 'n' || i, 3, zeroblob(1000) FROM n",
                         nullptr, nullptr, nullptr) != SQLITE_OK)
            _exit(5);
        if (write(written[1], "W", 1) != 1)
            _exit(6);
        for (;;)
            pause();
    });
    char c = 0;
    // Waits until the child has written its pages, so the kill surely leaves a journal that must
    // be rolled back.
    ASSERT_EQ(read(written[0], &c, 1), 1);
    close(written[0]);
    close(written[1]);
    kill(pid, SIGKILL);
    EXPECT_EQ(ExitCode(pid), -SIGKILL);

    const QByteArray content = Bytes(file);
    const QByteArray journal = Bytes(file + QStringLiteral("-journal"));
    ASSERT_FALSE(journal.isEmpty());
    // A read-only opening cannot roll the journal back, so it must raise this message and leave
    // both the file and the journal untouched.
    EXPECT_EQ(Error([&] { RegistryHive::Open(file, true)->Values(QString()); }),
              QStringLiteral("The registry file \"%1\" holds a write that was cut off, which is undone when the file "
                             "is next opened for writing; it was left unchanged")
                  .arg(file));
    EXPECT_EQ(Bytes(file), content);
    EXPECT_EQ(Bytes(file + QStringLiteral("-journal")), journal);

    // A writable shared opening rolls the cut-off write back and removes the journal. The value
    // written before the child ran is still 1, and later read-only openings work again.
    auto hive = RegistryHive::Open(file, false, HiveScope::Shared);
    EXPECT_FALSE(QFile::exists(file + QStringLiteral("-journal")));
    EXPECT_TRUE(hive->Values(QString()).isEmpty());
    EXPECT_EQ(hive->ReadValue(QStringLiteral("Key"), QStringLiteral("v"))->Dword, 1u);
    EXPECT_EQ(RegistryHive::Open(file, true)->ReadValue(QStringLiteral("Key"), QStringLiteral("v"))->Dword, 1u);
}
