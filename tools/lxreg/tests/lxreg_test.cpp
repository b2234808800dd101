#include "common/tests/QtPrinters.h"
#include "platform/RegistryHive.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
struct Result {
    int Code;
    QString Out;
    QString Err;
};

class Lxreg : public ::testing::Test {
protected:
    Result Run(const QStringList& args, bool withFile = true)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), FDir.filePath(QStringLiteral("config")));
        p.setProcessEnvironment(env);
        const QStringList all = withFile ? QStringList{QStringLiteral("--file"), FHiveFile} + args : args;
        p.start(qEnvironmentVariable("OST_BIN_DIR") + QStringLiteral("/lxreg"), all);
        EXPECT_TRUE(p.waitForFinished(60000));
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
    }

    QTemporaryDir FDir;
    QString FHiveFile = FDir.filePath(QStringLiteral("HKCU.sqlite3"));
    const QString FKey = QStringLiteral("HKEY_CURRENT_USER\\Software\\Ostrel\\ClientUpdater\\2.45\\Updater");
};
} // namespace

TEST_F(Lxreg, ShowsAndChangesWhatAProgramWrote)
{
    {
        auto hive = RegistryHive::Open(FHiveFile);
        hive->WriteValue(QStringLiteral("Software\\Ostrel\\ClientUpdater\\2.45\\Updater"),
                         RegValue::MakeDword(QStringLiteral("UpdateKind"), 2));
        hive->WriteValue(QStringLiteral("Software\\Ostrel\\ClientUpdater\\2.45\\Updater"),
                         RegValue::MakeString(QStringLiteral("Path"), QStringLiteral("\\\\srv\\share \"x\"")));
        hive->CreateKey(QStringLiteral("Software\\Ostrel\\ClientUpdater\\2.45\\Updater\\Sub"));
    }
    Result r = Run({QStringLiteral("list"), QStringLiteral("hkcu\\software\\ostrel\\clientupdater\\2.45\\updater")});
    EXPECT_EQ(r.Code, 0) << r.Err.toStdString();
    EXPECT_EQ(r.Out, QStringLiteral("Sub\\\nPath\tREG_SZ\t\\\\srv\\share \"x\"\nUpdateKind\tREG_DWORD\t2\n"));

    r = Run({QStringLiteral("read"), FKey, QStringLiteral("updatekind")});
    EXPECT_EQ(r.Out, QStringLiteral("2\n"));

    struct Write {
        const char* name;
        const char* type;
        const char* data;
        const char* readBack;
    };
    const Write writes[] = {
        {"UpdateKind", "REG_DWORD", "0x10", "16\n"},
        {"Minus", "dword", "-1", "4294967295\n"},
        {"Blob", "REG_BINARY", "01 ff,7A", "01 ff 7a\n"},
        {"Home", "REG_EXPAND_SZ", "%HOME%\\x", "%HOME%\\x\n"},
        {"Имя", "REG_SZ", "значение", "значение\n"},
    };
    for (const Write& w : writes) {
        r = Run({QStringLiteral("write"), FKey, QString::fromUtf8(w.name), QLatin1String(w.type), QString::fromUtf8(w.data)});
        EXPECT_EQ(r.Code, 0) << w.name << r.Err.toStdString();
        r = Run({QStringLiteral("read"), FKey, QString::fromUtf8(w.name)});
        EXPECT_EQ(r.Out, QString::fromUtf8(w.readBack)) << w.name;
    }
    EXPECT_EQ(RegistryHive::Open(FHiveFile)
                  ->ReadValue(QStringLiteral("Software\\Ostrel\\ClientUpdater\\2.45\\Updater"), QStringLiteral("Home"))
                  ->Type,
              RegDataType::ExpandString);

    r = Run({QStringLiteral("delete"), FKey, QStringLiteral("Minus")});
    EXPECT_EQ(r.Code, 0);
    r = Run({QStringLiteral("delete"), FKey, QStringLiteral("Minus")});
    EXPECT_EQ(r.Code, 1);
    EXPECT_TRUE(r.Err.contains(QStringLiteral("\"Minus\" not found")));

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

    r = Run({QStringLiteral("delete-key"), FKey + QStringLiteral("\\Sub")});
    EXPECT_EQ(r.Code, 0);
    r = Run({QStringLiteral("keys"), FKey});
    EXPECT_EQ(r.Out, QString());
}

TEST_F(Lxreg, RefusesBadInput)
{
    RegistryHive::Open(FHiveFile)->CreateKey(QStringLiteral("K"));
    struct Case {
        QStringList args;
        int code;
        const char* err;
    };
    const Case cases[] = {
        {{}, 2, "usage:"},
        {{QStringLiteral("read"), QStringLiteral("K")}, 2, "usage:"},
        {{QStringLiteral("write"), QStringLiteral("K"), QStringLiteral("N"), QStringLiteral("REG_QWORD"), QStringLiteral("1")}, 2, "unknown value type"},
        {{QStringLiteral("write"), QStringLiteral("K"), QStringLiteral("N"), QStringLiteral("REG_DWORD"), QStringLiteral("4294967296")}, 2, "not a 32-bit number"},
        {{QStringLiteral("write"), QStringLiteral("K"), QStringLiteral("N"), QStringLiteral("REG_BINARY"), QStringLiteral("0g")}, 2, "hexadecimal"},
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
    Result r = Run({QStringLiteral("list"), QStringLiteral("Software")}, false);
    EXPECT_EQ(r.Code, 0);
    EXPECT_EQ(r.Out, QString());
    EXPECT_EQ(r.Err, QStringLiteral("lxreg: no settings yet: %1 does not exist\n").arg(userHive));
    EXPECT_FALSE(QFile::exists(userHive));  // looking creates nothing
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
