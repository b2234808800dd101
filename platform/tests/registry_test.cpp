#include "platform/Registry.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("XDG_CONFIG_HOME", FDir.filePath(QStringLiteral("config")).toUtf8());
        qputenv("OST_HKLM_FILE", FDir.filePath(QStringLiteral("system/HKLM.sqlite3")).toUtf8());
    }
    void TearDown() override
    {
        qunsetenv("XDG_CONFIG_HOME");
        qunsetenv("OST_HKLM_FILE");
    }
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
    QTemporaryDir FDir;
};
} // namespace

TEST_F(RegistryTest, HivesLiveInTheirFiles)
{
    EXPECT_EQ(RegistryHiveFile(RegRootKey::CurrentUser), FDir.filePath(QStringLiteral("config/ostrel/registry/HKCU.sqlite3")));
    EXPECT_EQ(RegistryHiveFile(RegRootKey::LocalMachine), FDir.filePath(QStringLiteral("system/HKLM.sqlite3")));
    Registry reg;
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\Test"), true));
    reg.WriteInteger(QStringLiteral("Who"), 1);
    reg.SetRootKey(RegRootKey::LocalMachine);
    EXPECT_FALSE(reg.HasOpenKey());
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\Test"), true));
    EXPECT_FALSE(reg.ValueExists(QStringLiteral("Who")));
    reg.WriteInteger(QStringLiteral("Who"), 2);
    EXPECT_EQ(RegistryHive::Open(RegistryHiveFile(RegRootKey::CurrentUser))
                  ->ReadValue(QStringLiteral("Software\\Test"), QStringLiteral("who"))->Dword, 1u);
    EXPECT_EQ(RegistryHive::Open(RegistryHiveFile(RegRootKey::LocalMachine))
                  ->ReadValue(QStringLiteral("Software\\Test"), QStringLiteral("who"))->Dword, 2u);
    EXPECT_EQ(RootKeyFromName(QStringLiteral("hklm")), RegRootKey::LocalMachine);
    EXPECT_EQ(RootKeyFromName(QStringLiteral("HKEY_CURRENT_USER")), RegRootKey::CurrentUser);
    EXPECT_FALSE(RootKeyFromName(QStringLiteral("HKEY_USERS")));
}

TEST_F(RegistryTest, KeysOpenAbsoluteOrRelative)
{
    Registry reg;
    EXPECT_FALSE(reg.OpenKey(QStringLiteral("\\Software\\Missing"), false));
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software"), true));
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("Ostrel"), true));
    EXPECT_EQ(reg.CurrentPath(), QStringLiteral("Software\\Ostrel"));
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Other"), true));
    EXPECT_EQ(reg.CurrentPath(), QStringLiteral("Other"));
    EXPECT_FALSE(reg.OpenKey(QString(256, QLatin1Char('n')), true));  // longer than a key name may be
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

    EXPECT_EQ(reg.ReadInteger(QStringLiteral("int")), -5);
    EXPECT_EQ(reg.GetValue(QStringLiteral("Int"))->Dword, 0xFFFFFFFBu);
    EXPECT_EQ(reg.GetValue(QStringLiteral("Bool"))->Dword, 1u);
    EXPECT_TRUE(reg.ReadBool(QStringLiteral("Int")));  // any non-zero value is true
    EXPECT_EQ(reg.ReadString(QStringLiteral("Str")), QStringLiteral("текст"));
    EXPECT_EQ(reg.ReadString(QStringLiteral("Exp")), QStringLiteral("%HOME%"));  // both string kinds read
    EXPECT_EQ(reg.ReadFloat(QStringLiteral("Float")), 43831.5);
    const double expected = 43831.5;
    EXPECT_EQ(reg.ReadBinary(QStringLiteral("Float")), QByteArray(reinterpret_cast<const char*>(&expected), 8));
    EXPECT_EQ(reg.ReadCurrency(QStringLiteral("Money")), 123456);
    char buffer[3] = {};
    EXPECT_EQ(reg.ReadBinaryData(QStringLiteral("Raw"), buffer, 3), 3);
    EXPECT_EQ(QByteArray(buffer, 3), QByteArray(raw, 3));

    struct Case {
        std::function<void()> read;
        QString message;
    };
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
        Registry writer;
        ASSERT_TRUE(writer.OpenKey(QStringLiteral("\\Rights"), true));
        writer.WriteInteger(QStringLiteral("v"), 1);
    }
    Registry reader(KEY_READ);
    ASSERT_TRUE(reader.OpenKey(QStringLiteral("\\Rights"), false));
    EXPECT_EQ(reader.ReadInteger(QStringLiteral("v")), 1);
    EXPECT_EQ(Error([&] { reader.WriteInteger(QStringLiteral("v"), 2); }), QStringLiteral("Failed to set data for 'v'"));
    EXPECT_FALSE(reader.DeleteValue(QStringLiteral("v")));

    Registry writeOnly(KEY_WRITE);
    ASSERT_TRUE(writeOnly.OpenKey(QStringLiteral("\\Rights"), false));
    EXPECT_FALSE(writeOnly.ValueExists(QStringLiteral("v")));
    writeOnly.WriteInteger(QStringLiteral("v"), 3);
    EXPECT_EQ(reader.ReadInteger(QStringLiteral("v")), 3);
}

TEST_F(RegistryTest, DeleteAndCopyKeys)
{
    Registry reg;
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\Ostrel\\ClientUpdater\\2.44\\Updater"), true));
    reg.WriteString(QStringLiteral("Path"), QStringLiteral("/srv"));
    EXPECT_TRUE(reg.CopyKey(QStringLiteral("\\Software\\Ostrel\\ClientUpdater\\2.44"), QStringLiteral("\\Software\\Ostrel\\ClientUpdater\\2.45")));
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\Ostrel\\ClientUpdater\\2.45\\Updater"), false));
    EXPECT_EQ(reg.ReadString(QStringLiteral("Path")), QStringLiteral("/srv"));
    EXPECT_TRUE(reg.DeleteKey(QStringLiteral("\\Software\\Ostrel\\ClientUpdater\\2.44")));
    EXPECT_FALSE(reg.KeyExists(QStringLiteral("\\Software\\Ostrel\\ClientUpdater\\2.44\\Updater")));
    EXPECT_FALSE(reg.DeleteKey(QStringLiteral("\\")));
}
