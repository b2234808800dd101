/*
 * Tests the registry against hive files kept in a fresh temporary folder for each test: SetUp
 * points XDG_CONFIG_HOME and OST_HKLM_FILE into that folder, and TearDown unsets them. The
 * fixture's helpers turn a raised registry error into its message, list file modes in octal, wait
 * for a child process, and run a body as another user in a forked child that sends its result back
 * through a pipe. The tests cover where each hive lives and how root keys are named, absolute and
 * relative key paths, value kinds and type errors, and access rights. They also cover copying and
 * deleting keys, file modes under different umasks, and one user reading the machine hive while a
 * root writer is still writing it.
 */
#include "platform/Registry.h"
#include "common/tests/QtPrinters.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The user hive is then expected at config/<app>/registry/HKCU.sqlite3 inside the
        // temporary folder, as the first test checks.
        qputenv("XDG_CONFIG_HOME", FDir.filePath(QStringLiteral("config")).toUtf8());
        qputenv("OST_HKLM_FILE", FDir.filePath(QStringLiteral("system/HKLM.sqlite3")).toUtf8());
    }
    void TearDown() override
    {
        // Unset so that nothing after the test sees paths into a folder that is removed with the
        // fixture.
        qunsetenv("XDG_CONFIG_HOME");
        qunsetenv("OST_HKLM_FILE");
    }
    // Only ERegistryException is caught, so any other exception still fails the test; the fixed
    // text for "nothing raised" makes a missing throw show up as a mismatch.
    template <class F>
    static QString Error(F f)
    {
        try {
            f();
        } catch (const ERegistryException& e) {
            return e.Message();
        }
        return QStringLiteral("nothing raised");
    }

    // "name mode" of every file in a folder, hidden ones too.
    static QStringList Modes(const QString& folder)
    {
        QStringList lines;
        for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name))
            lines << QStringLiteral("%1 %2").arg(name).arg(Mode(folder + QLatin1Char('/') + name), 0, 8);
        return lines;
    }
    static unsigned Mode(const QString& path)
    {
        struct stat st {};
        // The mask keeps the permission and setuid/setgid/sticky bits and drops the file type; a
        // path that cannot be stat'ed reports 0.
        return stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
    }

    static int Wait(pid_t pid)
    {
        int status = 0;
        waitpid(pid, &status, 0);
        // A child that exited gives its exit code; a child killed by a signal gives the negated
        // signal number (SIGKILL gives -9), so it never passes as 0.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    }

    // Runs body in a child process as user and group 65534 (nobody) and
    // returns what it returns, or the message of what it raised.
    static QString AsNobody(const std::function<QString()>& body)
    {
        int out[2];
        if (pipe(out) != 0)
            return QStringLiteral("no pipe");
        const pid_t pid = fork();
        if (pid == 0) {
            close(out[0]);
            QString text;
            // setgroups must come before setuid, because it needs the privilege that setuid gives
            // up; the getuid check confirms the switch took effect.
            if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0 || getuid() != 65534)
                text = QStringLiteral("cannot become user 65534");
            else
                try {
                    text = body();
                } catch (const Exception& e) {
                    text = e.Message();
                }
            const QByteArray bytes = text.toUtf8();
            // _exit skips destructors and exit handlers, so the child never removes the fixture's
            // temporary folder or runs the test framework's teardown; a short write gives exit
            // code 3.
            _exit(write(out[1], bytes.constData(), size_t(bytes.size())) == bytes.size() ? 0 : 3);
        }
        // The parent closes its copy of the write end, so read sees end of file once the child
        // exits.
        close(out[1]);
        QByteArray got;
        char buffer[4096];
        for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
            got.append(buffer, n);
        close(out[0]);
        // Any non-zero exit, or a child killed by a signal, is reported here as well as through
        // the returned text.
        EXPECT_EQ(Wait(pid), 0);
        return QString::fromUtf8(got);
    }

    // Each test gets a new folder, which is removed when the fixture is destroyed.
    QTemporaryDir FDir;
};
} // namespace

TEST_F(RegistryTest, HivesLiveInTheirFiles)
{
    EXPECT_EQ(RegistryHiveFile(RegRootKey::CurrentUser),
              FDir.filePath(QStringLiteral("config/ostrel/registry/HKCU.sqlite3")));
    EXPECT_EQ(RegistryHiveFile(RegRootKey::LocalMachine), FDir.filePath(QStringLiteral("system/HKLM.sqlite3")));
    Registry reg;
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\Test"), true));
    reg.WriteInteger(QStringLiteral("Who"), 1);
    // Switching the root leaves no key open, so the same path has to be opened again in the
    // machine hive.
    reg.SetRootKey(RegRootKey::LocalMachine);
    EXPECT_FALSE(reg.HasOpenKey());
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\Test"), true));
    EXPECT_FALSE(reg.ValueExists(QStringLiteral("Who")));
    reg.WriteInteger(QStringLiteral("Who"), 2);
    // The hive is read directly with the path written without its leading backslash and the value
    // name in lower case, so names match regardless of case and each write went only to its own
    // hive.
    EXPECT_EQ(RegistryHive::Open(RegistryHiveFile(RegRootKey::CurrentUser))
                  ->ReadValue(QStringLiteral("Software\\Test"), QStringLiteral("who"))
                  ->Dword,
              1u);
    EXPECT_EQ(RegistryHive::Open(RegistryHiveFile(RegRootKey::LocalMachine))
                  ->ReadValue(QStringLiteral("Software\\Test"), QStringLiteral("who"))
                  ->Dword,
              2u);
    EXPECT_EQ(RootKeyFromName(QStringLiteral("hklm")), RegRootKey::LocalMachine);
    EXPECT_EQ(RootKeyFromName(QStringLiteral("HKEY_CURRENT_USER")), RegRootKey::CurrentUser);
    // A root outside the two hives gives an empty result.
    EXPECT_FALSE(RootKeyFromName(QStringLiteral("HKEY_USERS")));
}

TEST_F(RegistryTest, KeysOpenAbsoluteOrRelative)
{
    Registry reg;
    // With create false, a missing key is not made and the open fails.
    EXPECT_FALSE(reg.OpenKey(QStringLiteral("\\Software\\Missing"), false));
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software"), true));
    // A path without a leading backslash opens relative to the current key.
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("Ostrel"), true));
    EXPECT_EQ(reg.CurrentPath(), QStringLiteral("Software\\Ostrel"));
    // A leading backslash starts again from the root, so the current path is replaced.
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Other"), true));
    EXPECT_EQ(reg.CurrentPath(), QStringLiteral("Other"));
    EXPECT_FALSE(reg.OpenKey(QString(256, QLatin1Char('n')), true)); // longer than a key name may be
    // With no key open, reads and deletes report false, while a write throws.
    reg.CloseKey();
    EXPECT_FALSE(reg.ValueExists(QStringLiteral("x")));
    EXPECT_FALSE(reg.DeleteValue(QStringLiteral("x")));
    EXPECT_EQ(Error([&] { reg.WriteInteger(QStringLiteral("x"), 1); }), QStringLiteral("Failed to set data for 'x'"));
}

TEST_F(RegistryTest, ValueFormatsAndTypeErrors)
{
    Registry reg;
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Formats"), true));
    reg.WriteInteger(QStringLiteral("Int"), -5);
    reg.WriteBool(QStringLiteral("Bool"), true);
    reg.WriteString(QStringLiteral("Str"), QStringLiteral("текст"));
    reg.WriteExpandString(QStringLiteral("Exp"), QStringLiteral("%HOME%"));
    reg.WriteFloat(QStringLiteral("Float"), 43831.5);
    reg.WriteCurrency(QStringLiteral("Money"), 123456);
    const char raw[] = {1, 2, 3};
    reg.WriteBinaryData(QStringLiteral("Raw"), raw, 3);

    // The value name is matched regardless of case.
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("int")), -5);
    // -5 is stored as a 32-bit two's complement word, 0xFFFFFFFB.
    EXPECT_EQ(reg.GetValue(QStringLiteral("Int"))->Dword, 0xFFFFFFFBu);
    EXPECT_EQ(reg.GetValue(QStringLiteral("Bool"))->Dword, 1u);
    EXPECT_TRUE(reg.ReadBool(QStringLiteral("Int"))); // any non-zero value is true
    EXPECT_EQ(reg.ReadString(QStringLiteral("Str")), QStringLiteral("текст"));
    EXPECT_EQ(reg.ReadString(QStringLiteral("Exp")), QStringLiteral("%HOME%")); // both string kinds read
    EXPECT_EQ(reg.ReadFloat(QStringLiteral("Float")), 43831.5);
    const double expected = 43831.5;
    // A float is stored as the 8 raw bytes of a double, which ReadBinary returns unchanged.
    EXPECT_EQ(reg.ReadBinary(QStringLiteral("Float")), QByteArray(reinterpret_cast<const char*>(&expected), 8));
    EXPECT_EQ(reg.ReadCurrency(QStringLiteral("Money")), 123456);
    char buffer[3] = {};
    EXPECT_EQ(reg.ReadBinaryData(QStringLiteral("Raw"), buffer, 3), 3);
    EXPECT_EQ(QByteArray(buffer, 3), QByteArray(raw, 3));

    struct Case {
        std::function<void()> read;
        QString message;
    };
    // Each reader rejects a value of the wrong kind. A buffer of 2 bytes for the 3 stored bytes
    // fails with the same message as a missing value.
    const Case cases[] = {
        {[&] { reg.ReadInteger(QStringLiteral("Str")); }, QStringLiteral("Invalid data type for 'Str'")},
        {[&] { reg.ReadBool(QStringLiteral("Raw")); }, QStringLiteral("Invalid data type for 'Raw'")},
        {[&] { reg.ReadString(QStringLiteral("Int")); }, QStringLiteral("Invalid data type for 'Int'")},
        {[&] { reg.ReadFloat(QStringLiteral("Raw")); }, QStringLiteral("Invalid data type for 'Raw'")},
        {[&] { reg.ReadCurrency(QStringLiteral("Str")); }, QStringLiteral("Invalid data type for 'Str'")},
        {[&] { reg.ReadBinary(QStringLiteral("Exp")); }, QStringLiteral("Invalid data type for 'Exp'")},
        {[&] { reg.ReadBinaryData(QStringLiteral("Raw"), buffer, 2); }, QStringLiteral("Failed to get data for 'Raw'")},
        {[&] { reg.ReadInteger(QStringLiteral("Missing")); }, QStringLiteral("Failed to get data for 'Missing'")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Error(c.read), c.message);
}

TEST_F(RegistryTest, AccessRights)
{
    {
        // The scope ends the writer before the read-only registry opens the key.
        Registry writer;
        ASSERT_TRUE(writer.OpenKey(QStringLiteral("\\Rights"), true));
        writer.WriteInteger(QStringLiteral("v"), 1);
    }
    // Opened with KEY_READ, values can be read, but a write throws and a delete returns false.
    Registry reader(KEY_READ);
    ASSERT_TRUE(reader.OpenKey(QStringLiteral("\\Rights"), false));
    EXPECT_EQ(reader.ReadInteger(QStringLiteral("v")), 1);
    EXPECT_EQ(Error([&] { reader.WriteInteger(QStringLiteral("v"), 2); }),
              QStringLiteral("Failed to set data for 'v'"));
    EXPECT_FALSE(reader.DeleteValue(QStringLiteral("v")));

    Registry writeOnly(KEY_WRITE);
    ASSERT_TRUE(writeOnly.OpenKey(QStringLiteral("\\Rights"), false));
    // With KEY_WRITE only, the value cannot even be seen to exist, but it can still be written;
    // the reader that is still open then sees the new value.
    EXPECT_FALSE(writeOnly.ValueExists(QStringLiteral("v")));
    writeOnly.WriteInteger(QStringLiteral("v"), 3);
    EXPECT_EQ(reader.ReadInteger(QStringLiteral("v")), 3);
}

TEST_F(RegistryTest, DeleteAndCopyKeys)
{
    Registry reg;
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\Ostrel\\ClientUpdater\\2.44\\Updater"), true));
    reg.WriteString(QStringLiteral("Path"), QStringLiteral("/srv"));
    EXPECT_TRUE(reg.CopyKey(QStringLiteral("\\Software\\Ostrel\\ClientUpdater\\2.44"),
                            QStringLiteral("\\Software\\Ostrel\\ClientUpdater\\2.45")));
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\Ostrel\\ClientUpdater\\2.45\\Updater"), false));
    EXPECT_EQ(reg.ReadString(QStringLiteral("Path")), QStringLiteral("/srv"));
    EXPECT_TRUE(reg.DeleteKey(QStringLiteral("\\Software\\Ostrel\\ClientUpdater\\2.44")));
    EXPECT_FALSE(reg.KeyExists(QStringLiteral("\\Software\\Ostrel\\ClientUpdater\\2.44\\Updater")));
    EXPECT_FALSE(reg.DeleteKey(QStringLiteral("\\")));
}

// The machine's hive is made readable by every user, whatever the umask of
// the administrator who writes it first, and has no files beside it; the
// user's stays his alone, its WAL files too, whatever his umask. A folder
// that was there keeps its mode.
TEST_F(RegistryTest, HiveFilesAreMadeForTheirReaders)
{
    struct Case {
        RegRootKey root;
        mode_t umask;
        QStringList madeFolders;
        unsigned folderMode;
        QString folder;
        QStringList filesWhileOpen;
    };
    // The umasks are chosen against each hive: 077 would hide the machine hive from other users,
    // and 0 would expose the user hive to everyone.
    const Case cases[] = {
        {RegRootKey::LocalMachine, 077, {"system"}, 0755, "system", {"HKLM.sqlite3 644"}},
        {RegRootKey::CurrentUser,
         0,
         {"config", "config/ostrel", "config/ostrel/registry"},
         0700,
         "config/ostrel/registry",
         {"HKCU.sqlite3 600", "HKCU.sqlite3-shm 600", "HKCU.sqlite3-wal 600"}},
    };
    // The temporary folder existed before the hives were made, so its mode must come out
    // unchanged.
    const unsigned before = Mode(FDir.path());
    for (const Case& c : cases) {
        const mode_t old = umask(c.umask);
        Registry reg;
        reg.SetRootKey(c.root);
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\Test"), true));
        reg.WriteInteger(QStringLiteral("v"), 1);
        // The umask is restored before checking, so later file creation in the test is not
        // affected.
        umask(old);
        // The listing is taken while the registry is still open, so the user hive's -shm and -wal
        // files are present, while the machine hive has none.
        EXPECT_EQ(Modes(FDir.filePath(c.folder)), c.filesWhileOpen) << RootKeyName(c.root).toStdString();
        for (const QString& folder : c.madeFolders)
            EXPECT_EQ(Mode(FDir.filePath(folder)), c.folderMode) << folder.toStdString();
    }
    EXPECT_EQ(Mode(FDir.path()), before);
}

// An administrator (root) writes the machine's hive, as an installer
// registering a library does; an ordinary user reads it, with no writer and
// while a writer holds it open and writes, and makes no file. The user's own
// hive is closed to him.
TEST_F(RegistryTest, EveryUserReadsTheMachineHive)
{
    // Switching to user 65534 and making root-owned files both need root.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root: writes the machine's hive as root and reads it as user 65534";
    ASSERT_EQ(chmod(QFile::encodeName(FDir.path()).constData(), 0755), 0); // nobody passes through
    const QString key = QStringLiteral("\\Software\\Classes\\Test");
    // As root, under umask 077, the machine hive must still come out readable by others.
    const mode_t old = umask(077);
    {
        Registry reg;
        reg.SetRootKey(RegRootKey::LocalMachine);
        ASSERT_TRUE(reg.OpenKey(key, true));
        reg.WriteString(QStringLiteral("Path"), QStringLiteral("/opt/test.ocx"));
        reg.WriteInteger(QStringLiteral("Count"), 0);
        // The user hive is written by root too, so the next check shows that another user cannot
        // even open it.
        reg.SetRootKey(RegRootKey::CurrentUser);
        ASSERT_TRUE(reg.OpenKey(key, true));
        reg.WriteString(QStringLiteral("Own"), QStringLiteral("mine"));
    }
    umask(old);
    const QString userHive = RegistryHiveFile(RegRootKey::CurrentUser);
    auto machine = [key] {
        Registry reg(KEY_READ);
        reg.SetRootKey(RegRootKey::LocalMachine);
        if (!reg.OpenKey(key, false))
            return QStringLiteral("no key");
        return reg.ReadString(QStringLiteral("Path")) + QLatin1Char(' ') +
               QString::number(reg.ReadInteger(QStringLiteral("Count")));
    };
    EXPECT_EQ(AsNobody(machine), QStringLiteral("/opt/test.ocx 0"));
    EXPECT_EQ(AsNobody([&] {
                  // The expected text is strerror(EACCES), so the open must fail for lack of
                  // permission and not because the file is missing.
                  const int fd = open(QFile::encodeName(userHive).constData(), O_RDONLY);
                  return fd < 0 ? QString::fromLocal8Bit(strerror(errno)) : QStringLiteral("opened");
              }),
              QString::fromLocal8Bit(strerror(EACCES)));

    // A writer that keeps the hive open and writes one count after another.
    int started[2];
    // started tells the test that the first write is done. stop ends the writer when its write end
    // is closed.
    int stop[2];
    ASSERT_EQ(pipe(started), 0);
    ASSERT_EQ(pipe(stop), 0);
    const pid_t writer = fork();
    if (writer == 0) {
        close(started[0]);
        close(stop[1]);
        // Non-blocking, so read returns -1 while the test keeps its end open and the loop goes on
        // writing; it returns 0 only at end of file.
        fcntl(stop[0], F_SETFL, O_NONBLOCK);
        try {
            Registry reg;
            reg.SetRootKey(RegRootKey::LocalMachine);
            // Exit codes 4 and 5 tell a missing key and a failed signal apart from an exception,
            // which gives 3.
            if (!reg.OpenKey(key, false))
                _exit(4);
            char c;
            for (int i = 1; read(stop[0], &c, 1) != 0; ++i) { // until the test closes its end
                reg.WriteInteger(QStringLiteral("Count"), i);
                // The signal is sent only after the first count is written, so the reader starts
                // while the writer is active.
                if (i == 1 && write(started[1], "S", 1) != 1)
                    _exit(5);
            }
        } catch (const Exception& e) {
            fprintf(stderr, "writer: %s\n", e.what());
            _exit(3);
        }
        _exit(0);
    }
    close(started[1]);
    close(stop[0]);
    char c = 0;
    // Blocks until the writer has written once.
    ASSERT_EQ(read(started[0], &c, 1), 1);
    close(started[0]);
    const QString seen = AsNobody([key] {
        Registry reg(KEY_READ);
        reg.SetRootKey(RegRootKey::LocalMachine);
        if (!reg.OpenKey(key, false))
            return QStringLiteral("no key");
        QSet<int> counts;
        int last = 0;
        // Up to 100000 reads, stopping once 10 different counts are seen. Path must never change
        // and Count must never go down, so every read sees a whole committed state.
        for (int reads = 0; counts.size() < 10 && reads < 100000; ++reads) {
            if (reg.ReadString(QStringLiteral("Path")) != QLatin1String("/opt/test.ocx"))
                return QStringLiteral("the path changed");
            const int count = reg.ReadInteger(QStringLiteral("Count"));
            if (count < last)
                return QStringLiteral("the count went back from %1 to %2").arg(last).arg(count);
            last = count;
            counts.insert(count);
        }
        return QStringLiteral("%1 counts seen").arg(counts.size());
    });
    // Closing the last write end makes the writer's read return 0, and the writer exits with 0.
    close(stop[1]);
    EXPECT_EQ(Wait(writer), 0);
    EXPECT_EQ(seen, QStringLiteral("10 counts seen"));
    // Afterwards only the hive file is in its folder: neither the writer nor the reader left WAL
    // or shared-memory files beside it.
    EXPECT_EQ(Modes(QFileInfo(RegistryHiveFile(RegRootKey::LocalMachine)).absolutePath()),
              QStringList{QStringLiteral("HKLM.sqlite3 644")});
}
