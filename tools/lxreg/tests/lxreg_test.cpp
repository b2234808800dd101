/*
 * Runs the lxreg binary as a child process against hive files in a temporary folder, and checks
 * its exit codes and its stdout and stderr, mostly word for word. Through the environment, the
 * Lxreg fixture points the user's config folder and the machine hive file into that folder. By
 * default it also passes --file with a private hive, so those runs work on that file alone. Runs
 * with withFile false use the default user and machine hives instead, which are then looked at in
 * that folder. Tests also open the hive files directly through RegistryHive, to seed data before a
 * run and to check afterwards what lxreg stored.
 */
#include "common/tests/QtPrinters.h"
#include "platform/RegistryHive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The exit code and both output streams of one lxreg run, decoded as UTF-8.
struct Result {
    int Code;
    QString Out;
    QString Err;
};

class Lxreg : public ::testing::Test {
protected:
    // asNobody runs it as user and group 65534.
    Result Run(const QStringList& args, bool withFile = true, bool asNobody = false)
    {
        QProcess p;
        if (asNobody)
            p.setChildProcessModifier([] {
                if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
                    _exit(126);
            });
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // With XDG_CONFIG_HOME set here, the user's default hive lands under config/ in the
        // temporary folder, which is the path that FUserHive names.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), FDir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("OST_HKLM_FILE"), FMachineHive);
        p.setProcessEnvironment(env);
        // With withFile true, "--file FHiveFile" is put before the arguments, so the run works on
        // the private hive whatever hive the key names.
        const QStringList all = withFile ? QStringList{QStringLiteral("--file"), FHiveFile} + args : args;
        p.start(qEnvironmentVariable("OST_BIN_DIR") + QStringLiteral("/lxreg"), all);
        // A run that does not finish in 60 seconds records a failed expectation, and its output is
        // still read.
        EXPECT_TRUE(p.waitForFinished(60000));
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }

    QTemporaryDir FDir;
    // FHiveFile exists only after a test writes to it. FUserHive and FMachineHive are where lxreg
    // puts the user's and the machine's hives when no --file is given.
    QString FHiveFile = FDir.filePath(QStringLiteral("HKCU.sqlite3"));
    const QString FUserHive = FDir.filePath(QStringLiteral("config/ostrel/registry/HKCU.sqlite3"));
    const QString FMachineHive = FDir.filePath(QStringLiteral("system/HKLM.sqlite3"));
    // The key with the long root name, as a user types it. Direct RegistryHive calls use the same
    // path without the root.
    const QString FKey = QStringLiteral("HKEY_CURRENT_USER\\Software\\Ostrel\\ClientUpdater\\2.45\\Updater");
};
} // namespace

TEST_F(Lxreg, ShowsAndChangesWhatAProgramWrote)
{
    {
        // The hive is opened in its own scope, so its handle is released before lxreg opens the
        // same file.
        auto hive = RegistryHive::Open(FHiveFile);
        hive->WriteValue(QStringLiteral("Software\\Ostrel\\ClientUpdater\\2.45\\Updater"),
                         RegValue::MakeDword(QStringLiteral("UpdateKind"), 2));
        hive->WriteValue(QStringLiteral("Software\\Ostrel\\ClientUpdater\\2.45\\Updater"),
                         RegValue::MakeString(QStringLiteral("Path"), QStringLiteral("\\\\srv\\share \"x\"")));
        hive->CreateKey(QStringLiteral("Software\\Ostrel\\ClientUpdater\\2.45\\Updater\\Sub"));
    }
    // The key is spelt in lower case with the short root name and is still found. The output shows
    // the subkey first and then the values in name order, although UpdateKind was written first.
    Result r = Run({QStringLiteral("list"), QStringLiteral("hkcu\\software\\ostrel\\clientupdater\\2.45\\updater")});
    EXPECT_EQ(r.Code, 0) << r.Err.toStdString();
    EXPECT_EQ(r.Out, QStringLiteral("Sub\\\nPath\tREG_SZ\t\\\\srv\\share \"x\"\nUpdateKind\tREG_DWORD\t2\n"));

    // Value names are matched without regard to case as well.
    r = Run({QStringLiteral("read"), FKey, QStringLiteral("updatekind")});
    EXPECT_EQ(r.Out, QStringLiteral("2\n"));

    struct Write {
        const char* name;
        const char* type;
        const char* data;
        const char* readBack;
    };
    // Each row writes a value and reads it back in plain form: "0x10" reads back as 16, and -1 as
    // a DWORD reads back as 4294967295. "01 ff,7A" reads back as spaced lowercase hex, and a
    // non-ASCII name and data come back unchanged through UTF-8. The first row overwrites the
    // UpdateKind written above.
    const Write writes[] = {
        {"UpdateKind", "REG_DWORD", "0x10", "16\n"},      {"Minus", "dword", "-1", "4294967295\n"},
        {"Blob", "REG_BINARY", "01 ff,7A", "01 ff 7a\n"}, {"Home", "REG_EXPAND_SZ", "%HOME%\\x", "%HOME%\\x\n"},
        {"Имя", "REG_SZ", "значение", "значение\n"},
    };
    for (const Write& w : writes) {
        r = Run({QStringLiteral("write"), FKey, QString::fromUtf8(w.name), QLatin1String(w.type),
                 QString::fromUtf8(w.data)});
        EXPECT_EQ(r.Code, 0) << w.name << r.Err.toStdString();
        r = Run({QStringLiteral("read"), FKey, QString::fromUtf8(w.name)});
        EXPECT_EQ(r.Out, QString::fromUtf8(w.readBack)) << w.name;
    }
    // An expandable string reads back just like a plain one, so its stored type is checked in the
    // file directly.
    EXPECT_EQ(RegistryHive::Open(FHiveFile)
                  ->ReadValue(QStringLiteral("Software\\Ostrel\\ClientUpdater\\2.45\\Updater"), QStringLiteral("Home"))
                  ->Type,
              RegDataType::ExpandString);

    // Deleting the same value twice: the first run succeeds, and the second exits with 1 and names
    // the value.
    r = Run({QStringLiteral("delete"), FKey, QStringLiteral("Minus")});
    EXPECT_EQ(r.Code, 0);
    r = Run({QStringLiteral("delete"), FKey, QStringLiteral("Minus")});
    EXPECT_EQ(r.Code, 1);
    EXPECT_TRUE(r.Err.contains(QStringLiteral("\"Minus\" not found")));

    // The key is asked for in upper case but exported in its stored case. Keys come out parent
    // before child, each followed by a blank line, and the keys between the root and Updater
    // appear with no values. In the data, backslashes and quotes are escaped, the DWORD 16 is
    // shown as 00000010, and the binary value is shown as comma-separated hex.
    r = Run({QStringLiteral("export"), QStringLiteral("HKCU\\SOFTWARE\\Ostrel")});
    EXPECT_EQ(r.Code, 0);
    EXPECT_EQ(r.Out, QStringLiteral("; lxreg export of %1\n\n"
                                    "[HKEY_CURRENT_USER\\Software\\Ostrel]\n\n"
                                    "[HKEY_CURRENT_USER\\Software\\Ostrel\\ClientUpdater]\n\n"
                                    "[HKEY_CURRENT_USER\\Software\\Ostrel\\ClientUpdater\\2.45]\n\n"
                                    "[HKEY_CURRENT_USER\\Software\\Ostrel\\ClientUpdater\\2.45\\Updater]\n"
                                    "\"Blob\"=hex:01,ff,7a\n"
                                    "\"Home\"=expand:\"%HOME%\\\\x\"\n"
                                    "\"Path\"=\"\\\\\\\\srv\\\\share \\\"x\\\"\"\n"
                                    "\"UpdateKind\"=dword:00000010\n"
                                    "\"Имя\"=\"значение\"\n\n"
                                    "[HKEY_CURRENT_USER\\Software\\Ostrel\\ClientUpdater\\2.45\\Updater\\Sub]\n\n")
                         .arg(FHiveFile));

    // After delete-key removes Sub, keys on the parent prints nothing.
    r = Run({QStringLiteral("delete-key"), FKey + QStringLiteral("\\Sub")});
    EXPECT_EQ(r.Code, 0);
    r = Run({QStringLiteral("keys"), FKey});
    EXPECT_EQ(r.Out, QString());
}

// Each case is checked by its exit code and by a fragment of stderr. The first two fail on the
// argument count; the write cases fail on the type or the data with code 2; the missing key and
// the missing value give code 1.
TEST_F(Lxreg, RefusesBadInput)
{
    // K has to exist in an existing hive file, so that each case reaches the fault it is meant to
    // show, not the missing-hive note.
    RegistryHive::Open(FHiveFile)->CreateKey(QStringLiteral("K"));
    struct Case {
        QStringList args;
        int code;
        const char* err;
    };
    const Case cases[] = {
        {{}, 2, "usage:"},
        {{QStringLiteral("read"), QStringLiteral("K")}, 2, "usage:"},
        {{QStringLiteral("write"), QStringLiteral("K"), QStringLiteral("N"), QStringLiteral("REG_QWORD"),
          QStringLiteral("1")},
         2,
         "unknown value type"},
        {{QStringLiteral("write"), QStringLiteral("K"), QStringLiteral("N"), QStringLiteral("REG_DWORD"),
          QStringLiteral("4294967296")},
         2,
         "not a 32-bit number"},
        {{QStringLiteral("write"), QStringLiteral("K"), QStringLiteral("N"), QStringLiteral("REG_BINARY"),
          QStringLiteral("0g")},
         2,
         "hexadecimal"},
        {{QStringLiteral("list"), QStringLiteral("K\\Missing")}, 1, "not found"},
        {{QStringLiteral("read"), QStringLiteral("K"), QStringLiteral("Missing")}, 1, "not found"},
    };
    for (const Case& c : cases) {
        const Result r = Run(c.args);
        EXPECT_EQ(r.Code, c.code) << c.args.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(r.Err.contains(QLatin1String(c.err))) << r.Err.toStdString();
    }

    // A damaged file is named and left as it is.
    const QString junk = FDir.filePath(QStringLiteral("junk.sqlite3"));
    QFile file(junk);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(5000, 'x'));
    file.close();
    const Result r = Run({QStringLiteral("--file"), junk, QStringLiteral("write"), QStringLiteral("K"),
                          QStringLiteral("N"), QStringLiteral("REG_SZ"), QStringLiteral("v")},
                         false);
    EXPECT_EQ(r.Code, 1);
    EXPECT_TRUE(r.Err.contains(junk)) << r.Err.toStdString();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray(5000, 'x'));
}

TEST_F(Lxreg, UsesTheUsersHiveByDefault)
{
    const QString userHive = FDir.filePath(QStringLiteral("config/ostrel/registry/HKCU.sqlite3"));
    // With no hive yet, list succeeds with empty output and the note on stderr, and creates no
    // file.
    Result r = Run({QStringLiteral("list"), QStringLiteral("Software")}, false);
    EXPECT_EQ(r.Code, 0);
    EXPECT_EQ(r.Out, QString());
    EXPECT_EQ(r.Err, QStringLiteral("lxreg: no settings yet: %1 does not exist\n").arg(userHive));
    EXPECT_FALSE(QFile::exists(userHive)); // looking creates nothing
    // write creates the user's hive file. The lower-case lookup afterwards shows that key and
    // value names are stored so that they match whatever their case.
    r = Run({QStringLiteral("write"), QStringLiteral("Software\\X"), QStringLiteral("V"), QStringLiteral("sz"),
             QStringLiteral("1")},
            false);
    EXPECT_EQ(r.Code, 0) << r.Err.toStdString();
    ASSERT_TRUE(QFile::exists(userHive));
    EXPECT_EQ(RegistryHive::Open(userHive)->ReadValue(QStringLiteral("software\\x"), QStringLiteral("v"))->Text,
              QStringLiteral("1"));
}

// A new account has no hive file: an empty store that only write creates.
TEST_F(Lxreg, MissingHiveIsAnEmptyStore)
{
    // The exact note each command prints. read, delete and delete-key fail with 1, the listing
    // commands succeed with empty output, and no command creates the file.
    const QString none = QStringLiteral("lxreg: no settings yet: %1 does not exist\n").arg(FHiveFile);
    struct Case {
        QStringList args;
        int code;
    };
    const Case cases[] = {
        {{QStringLiteral("list"), FKey}, 0},
        {{QStringLiteral("keys"), QStringLiteral("HKCU")}, 0},
        {{QStringLiteral("export"), FKey}, 0},
        {{QStringLiteral("read"), FKey, QStringLiteral("UpdateKind")}, 1},
        {{QStringLiteral("delete"), FKey, QStringLiteral("UpdateKind")}, 1},
        {{QStringLiteral("delete-key"), FKey}, 1},
    };
    for (const Case& c : cases) {
        const Result r = Run(c.args);
        EXPECT_EQ(r.Code, c.code) << c.args.first().toStdString();
        EXPECT_EQ(r.Out, QString()) << c.args.first().toStdString();
        EXPECT_EQ(r.Err, none) << c.args.first().toStdString();
        EXPECT_FALSE(QFile::exists(FHiveFile)) << c.args.first().toStdString();
    }
}

namespace {
// Test component libraries are found in tests/components beside the binary folder. cleanPath
// removes the "..", so the path is absolute, as register requires, whenever OST_BIN_DIR is.
QString Component(const char* name)
{
    return QDir::cleanPath(qEnvironmentVariable("OST_BIN_DIR") + QStringLiteral("/../tests/components/") +
                           QLatin1String(name) + QStringLiteral(".ocx"));
}

// "ProgID {CLSID}" -> InprocServer32 path of every class in Software\Classes of a hive.
QStringList Registrations(const QString& hiveFile)
{
    QStringList lines;
    // A missing hive gives an empty list; opening it here would create the file.
    if (!QFile::exists(hiveFile))
        return lines;
    const auto hive = RegistryHive::Open(hiveFile);
    // Each subkey of Software\Classes other than CLSID is taken as a ProgID. The default value of
    // its CLSID subkey gives the class ID, which leads to the InprocServer32 default value, and
    // "?" marks a class ID that has no server entry. The class IDs under CLSID are then listed on
    // their own, so a ProgID without its class, or a class without a ProgID, shows up in the
    // result.
    for (const QString& key : hive->SubKeys(QStringLiteral("Software\\Classes"))) {
        if (key == QLatin1String("CLSID"))
            continue;
        const QString id = hive->ReadValue(QStringLiteral("Software\\Classes\\%1\\CLSID").arg(key), QString())->Text;
        const auto server =
            hive->ReadValue(QStringLiteral("Software\\Classes\\CLSID\\%1\\InprocServer32").arg(id), QString());
        lines << key + QLatin1Char(' ') + id + QStringLiteral(" -> ") + (server ? server->Text : QStringLiteral("?"));
    }
    for (const QString& id : hive->SubKeys(QStringLiteral("Software\\Classes\\CLSID")))
        lines << id;
    return lines;
}
} // namespace

TEST_F(Lxreg, RegistersComponentClassesForTheUserAndTheMachine)
{
    // The first library's five classes are registered for the user, and only the user's hive is
    // written.
    const QString libA = Component("testcomp_library_a");
    Result r = Run({QStringLiteral("register"), libA}, false);
    EXPECT_EQ(r.Code, 0) << r.Err.toStdString();
    EXPECT_EQ(r.Err, QString());
    EXPECT_EQ(r.Out,
              QStringLiteral("TestCompA.Widget {0F3C2D1E-1111-4A5B-8C7D-000000000001} registered for the user\n"
                             "TestCompA.Shared {0F3C2D1E-3333-4A5B-8C7D-000000000003} registered for the user\n"
                             "TestCompA.Broken {0F3C2D1E-4444-4A5B-8C7D-000000000004} registered for the user\n"
                             "TestCompA.Hollow {0F3C2D1E-5555-4A5B-8C7D-000000000005} registered for the user\n"
                             "TestCompA.Orphan {0F3C2D1E-6666-4A5B-8C7D-000000000006} registered for the user\n"));
    EXPECT_FALSE(QFile::exists(FMachineHive));

    // A second library takes the class both declare over, for the user; the
    // machine's copy of it is registered apart.
    const QString libB = FDir.filePath(QStringLiteral("opt/gadgets.ocx"));
    ASSERT_TRUE(QDir().mkpath(FDir.filePath(QStringLiteral("opt"))));
    // The second library is copied into the temporary folder so that the test can delete it later.
    ASSERT_TRUE(QFile::copy(Component("testcomp_library_b"), libB));
    // The second library is registered for the user and then for the machine; only the machine
    // run's output is compared.
    r = Run({QStringLiteral("register"), libB}, false);
    EXPECT_EQ(r.Code, 0) << r.Err.toStdString();
    r = Run({QStringLiteral("register"), QStringLiteral("--machine"), libB}, false);
    EXPECT_EQ(r.Code, 0) << r.Err.toStdString();
    EXPECT_EQ(r.Out,
              QStringLiteral("TestCompB.Gadget {0F3C2D1E-2222-4A5B-8C7D-000000000002} registered for the machine\n"
                             "TestCompB.Shared {0F3C2D1E-3333-4A5B-8C7D-000000000003} registered for the machine\n"));
    const QString user = QStringLiteral("TestCompA.%1 {0F3C2D1E-%2} -> ") + libA;
    // In the user's hive, A's Shared ProgID now leads to B's file, because B registered the same
    // class ID afterwards. The entries come in the order SubKeys returns them.
    EXPECT_EQ(Registrations(FUserHive),
              QStringList({user.arg("Broken", "4444-4A5B-8C7D-000000000004"),
                           user.arg("Hollow", "5555-4A5B-8C7D-000000000005"),
                           user.arg("Orphan", "6666-4A5B-8C7D-000000000006"),
                           QStringLiteral("TestCompA.Shared {0F3C2D1E-3333-4A5B-8C7D-000000000003} -> ") + libB,
                           user.arg("Widget", "1111-4A5B-8C7D-000000000001"),
                           QStringLiteral("TestCompB.Gadget {0F3C2D1E-2222-4A5B-8C7D-000000000002} -> ") + libB,
                           QStringLiteral("TestCompB.Shared {0F3C2D1E-3333-4A5B-8C7D-000000000003} -> ") + libB,
                           "{0F3C2D1E-1111-4A5B-8C7D-000000000001}", "{0F3C2D1E-2222-4A5B-8C7D-000000000002}",
                           "{0F3C2D1E-3333-4A5B-8C7D-000000000003}", "{0F3C2D1E-4444-4A5B-8C7D-000000000004}",
                           "{0F3C2D1E-5555-4A5B-8C7D-000000000005}", "{0F3C2D1E-6666-4A5B-8C7D-000000000006}"}));
    // The machine's hive holds B's two classes alone.
    EXPECT_EQ(Registrations(FMachineHive),
              QStringList({QStringLiteral("TestCompB.Gadget {0F3C2D1E-2222-4A5B-8C7D-000000000002} -> ") + libB,
                           QStringLiteral("TestCompB.Shared {0F3C2D1E-3333-4A5B-8C7D-000000000003} -> ") + libB,
                           "{0F3C2D1E-2222-4A5B-8C7D-000000000002}", "{0F3C2D1E-3333-4A5B-8C7D-000000000003}"}));

    // Unregistering A leaves the class B took over, and the ProgID naming it;
    // a class whose ProgID somebody deleted goes all the same.
    r = Run({QStringLiteral("delete-key"), QStringLiteral("HKCU\\Software\\Classes\\testcompa.widget")}, false);
    // A's Widget ProgID is deleted by hand first, using a lower-case name. Unregistering A still
    // removes the Widget class, listed by its class ID only, and leaves Shared alone, because its
    // server is now B's file.
    EXPECT_EQ(r.Code, 0) << r.Err.toStdString();
    r = Run({QStringLiteral("unregister"), libA}, false);
    EXPECT_EQ(r.Code, 0) << r.Err.toStdString();
    EXPECT_EQ(r.Out,
              QStringLiteral("TestCompA.Broken {0F3C2D1E-4444-4A5B-8C7D-000000000004} unregistered for the user\n"
                             "TestCompA.Hollow {0F3C2D1E-5555-4A5B-8C7D-000000000005} unregistered for the user\n"
                             "TestCompA.Orphan {0F3C2D1E-6666-4A5B-8C7D-000000000006} unregistered for the user\n"
                             "{0F3C2D1E-1111-4A5B-8C7D-000000000001} unregistered for the user\n"));
    // A second unregister finds nothing left: exit 1 with the exact message and nothing on stdout.
    r = Run({QStringLiteral("unregister"), libA}, false);
    EXPECT_EQ(r.Code, 1);
    EXPECT_EQ(r.Out, QString());
    EXPECT_EQ(r.Err, QStringLiteral("lxreg: no classes of %1 are registered for the user\n").arg(libA));

    // A library that is gone is unregistered by its path (with "..", as an
    // uninstaller may spell it).
    ASSERT_TRUE(QFile::remove(libB));
    // B's file is gone, and its path is given with ".." and with --machine after it; the run still
    // finds and removes the machine's two classes.
    const QString spelt = FDir.filePath(QStringLiteral("opt/../opt/gadgets.ocx"));
    r = Run({QStringLiteral("unregister"), spelt, QStringLiteral("--machine")}, false);
    EXPECT_EQ(r.Code, 0) << r.Err.toStdString();
    EXPECT_EQ(r.Out,
              QStringLiteral("TestCompB.Gadget {0F3C2D1E-2222-4A5B-8C7D-000000000002} unregistered for the machine\n"
                             "TestCompB.Shared {0F3C2D1E-3333-4A5B-8C7D-000000000003} unregistered for the machine\n"));
    EXPECT_EQ(Registrations(FMachineHive), QStringList());
    // The plain path then removes B's classes from the user's hive, which leaves the user's hive
    // with no classes at all.
    r = Run({QStringLiteral("unregister"), libB}, false);
    EXPECT_EQ(r.Code, 0) << r.Err.toStdString();
    EXPECT_EQ(Registrations(FUserHive), QStringList());
}

TEST_F(Lxreg, RefusesWhatCannotBeRegistered)
{
    // Relative paths give code 2 for register and for unregister alike. A missing file, a folder,
    // a file that is not ELF, and libraries with no descriptor, no classes or a class name with a
    // backslash give code 1. --file with register gives code 2.
    const QString junk = FDir.filePath(QStringLiteral("junk.ocx"));
    QFile file(junk);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(100, 'x'));
    file.close();
    const QString missing = FDir.filePath(QStringLiteral("missing.ocx"));
    const QString noDescriptor = Component("testcomp_no_descriptor");
    const QString noClasses = Component("testcomp_no_classes");
    const QString badName = Component("testcomp_bad_name");
    struct Case {
        QStringList args;
        int code;
        QString err;
    };
    const Case cases[] = {
        {{"register", "components/testcomp_library_a.ocx"},
         2,
         "lxreg: the library must be given by its absolute path: components/testcomp_library_a.ocx\n"},
        {{"unregister", "--machine", "gadgets.ocx"},
         2,
         "lxreg: the library must be given by its absolute path: gadgets.ocx\n"},
        {{"register", missing}, 1, QStringLiteral("lxreg: %1 does not exist\n").arg(missing)},
        {{"register", FDir.path()}, 1, QStringLiteral("lxreg: %1 is not a regular file\n").arg(FDir.path())},
        {{"register", junk},
         1,
         QStringLiteral("lxreg: Cannot load the component library \"%1\": %1: invalid ELF header\n").arg(junk)},
        {{"register", noDescriptor},
         1,
         QStringLiteral("lxreg: The file \"%1\" is not a component library: it exports no class descriptor\n")
             .arg(noDescriptor)},
        {{"register", noClasses}, 1, QStringLiteral("lxreg: %1 declares no component classes\n").arg(noClasses)},
        {{"register", badName},
         1,
         QStringLiteral("lxreg: the class name \"TestComp\\Bad.Thing\" of %1 cannot be a registry key\n").arg(badName)},
        {{"--file", FHiveFile, "register", Component("testcomp_library_a")},
         2,
         "lxreg: register works on the hive of the user or, with --machine, of the machine; not with --file\n"},
    };
    for (const Case& c : cases) {
        const Result r = Run(c.args, false);
        EXPECT_EQ(r.Code, c.code) << c.args.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(r.Out, QString());
        EXPECT_EQ(r.Err, c.err);
    }
    // Wrong argument counts, whether or not --machine is removed first, print the usage with code
    // 2.
    for (const QStringList& args : {QStringList{"register"}, QStringList{"unregister", "--machine"},
                                    QStringList{"register", "/a.ocx", "/b.ocx"}}) {
        const Result r = Run(args, false);
        EXPECT_EQ(r.Code, 2);
        EXPECT_TRUE(r.Err.startsWith(QStringLiteral("usage: lxreg"))) << r.Err.toStdString();
    }
    // Nothing was written anywhere.
    EXPECT_FALSE(QFile::exists(FUserHive));
    EXPECT_FALSE(QFile::exists(FMachineHive));
    EXPECT_FALSE(QFile::exists(FHiveFile));
}

// An installer registers a library for the machine as root; an ordinary
// user then reads the registration, and leaves no file behind.
TEST_F(Lxreg, EveryUserReadsWhatRootRegisteredForTheMachine)
{
    // Switching to user 65534 is allowed only to root.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root: registers for the machine as root and reads it as user 65534";
    // 0755 lets user 65534 pass through the temporary folder. The umask of 077 is inherited by the
    // registering run, so the later read as 65534 succeeds only if the machine hive ends up
    // readable by others despite that umask.
    ASSERT_EQ(chmod(QFile::encodeName(FDir.path()).constData(), 0755), 0); // nobody passes through
    const mode_t old = umask(077);
    Result r = Run({QStringLiteral("register"), QStringLiteral("--machine"), Component("testcomp_library_b")}, false);
    // The umask is restored at once, so it does not affect the rest of the test process.
    umask(old);
    ASSERT_EQ(r.Code, 0) << r.Err.toStdString();
    // The read as user 65534 lists the default value of the ProgID's CLSID key, whose name is
    // empty.
    r = Run({QStringLiteral("list"), QStringLiteral("HKLM\\Software\\Classes\\TestCompB.Gadget\\CLSID")}, false, true);
    EXPECT_EQ(r.Code, 0);
    EXPECT_EQ(r.Err, QString());
    EXPECT_EQ(r.Out, QStringLiteral("\tREG_SZ\t{0F3C2D1E-2222-4A5B-8C7D-000000000002}\n"));
    // Only the hive file itself is in its folder afterwards, hidden files included, so the read as
    // another user left no other file.
    EXPECT_EQ(QDir(QFileInfo(FMachineHive).absolutePath()).entryList(QDir::Files | QDir::Hidden | QDir::System),
              QStringList{QStringLiteral("HKLM.sqlite3")});
}
