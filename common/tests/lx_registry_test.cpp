/*
 * Tests TLxRegistry, which stores registry keys and values in hive files. The current-user hive
 * lives under XDG_CONFIG_HOME, and the local-machine hive is the file named by OST_HKLM_FILE; both
 * point into a temporary folder. Writes go through TLxRegistry's root section and section, and
 * results are checked by opening the hive directly with RegistryHive. The tests cover how each
 * typed value is stored, reads with and without defaults, when a key is open or closed, deletes,
 * section rules and the error texts for missing, mistyped or damaged data.
 */
#include "common/LxRegistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

namespace {
class LxRegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("XDG_CONFIG_HOME", FDir.filePath(QStringLiteral("config")).toUtf8());
        qputenv("OST_HKLM_FILE", FDir.filePath(QStringLiteral("HKLM.sqlite3")).toUtf8());
    }
    void TearDown() override
    {
        qunsetenv("XDG_CONFIG_HOME");
        qunsetenv("OST_HKLM_FILE");
    }
    // Opens the current-user hive file directly, so stored values can be checked apart from
    // TLxRegistry.
    std::shared_ptr<RegistryHive> UserHive() { return RegistryHive::Open(RegistryHiveFile(RegRootKey::CurrentUser)); }

    // Returns the message of an exception of type E thrown by f, or "nothing raised". E comes
    // first, so Error<ERegistryException>(lambda) still deduces F.
    template <class E = Exception, class F>
    static QString Error(F f)
    {
        try {
            f();
        } catch (const E& e) {
            return e.Message();
        }
        return QStringLiteral("nothing raised");
    }

    QTemporaryDir FDir;
};
} // namespace

TEST_F(LxRegistryTest, DefaultsAndAddressing)
{
    TLxRegistry reg;
    // By default the root section is "\Software\" and the section is empty, for the current user
    // with full access.
    EXPECT_EQ(reg.RootSection(), QStringLiteral("\\Software\\"));
    EXPECT_EQ(reg.Section(), QString());
    EXPECT_EQ(reg.TypeSection(), tHKEY_CURRENT_USER);
    EXPECT_EQ(reg.TypeAccess(), tKEY_ALL_ACCESS);
    EXPECT_EQ(reg.Reg().Access(), KEY_ALL_ACCESS);

    reg.SetRootSection(QStringLiteral("\\Software\\Ostrel\\ClientUpdater"));
    // A trailing backslash is added to the root section.
    EXPECT_EQ(reg.RootSection(), QStringLiteral("\\Software\\Ostrel\\ClientUpdater\\"));
    reg.SetRootSection(QStringLiteral("\\Software\\"));
    reg.SetSection(QStringLiteral("Params"));
    reg.WriteInteger(QStringLiteral("X"), 1);
    // In the hive the key path loses its leading backslash: root section plus section gives
    // "Software\Params".
    EXPECT_EQ(UserHive()->ReadValue(QStringLiteral("Software\\Params"), QStringLiteral("X"))->Dword, 1u);
    EXPECT_EQ(reg.FullPath(), QStringLiteral("HKEY_CURRENT_USER\\Software\\Params"));

    struct Access {
        TTypeAccess type;
        uint32_t rights;
    };
    // Each TTypeAccess maps to the rights word that Reg().Access() reports.
    for (const Access& a :
         {Access{tKEY_READ, 0x20019u}, Access{tKEY_WRITE, 0x20006u}, Access{tKEY_ALL_ACCESS, 0xF003Fu}}) {
        reg.SetTypeAccess(a.type);
        EXPECT_EQ(reg.Reg().Access(), a.rights);
    }
    // Switching the type section moves the open root key to the local machine, and FullPath names
    // it.
    reg.SetTypeSection(tHKEY_LOCAL_MACHINE);
    EXPECT_EQ(reg.Reg().RootKey(), RegRootKey::LocalMachine);
    EXPECT_EQ(reg.FullPath(), QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Params"));

    // CreateSection returns a new object owned by the caller, with its section already set.
    auto owned = TLxRegistry::CreateSection(QStringLiteral("Own"));
    EXPECT_EQ(owned->Section(), QStringLiteral("Own"));
    QObject owner;
    auto* child = new TLxRegistry(&owner); // freed with its owner
    EXPECT_EQ(child->parent(), &owner);
}

TEST_F(LxRegistryTest, ReadWithDefaultCreatesTheKey)
{
    TLxRegistry reg;
    reg.SetSection(QStringLiteral("Fresh\\Key"));
    // A read with a default creates the missing key and returns the default. The default is not
    // stored as a value.
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Missing"), 42), 42);
    EXPECT_TRUE(UserHive()->KeyExists(QStringLiteral("Software\\Fresh\\Key")));
    EXPECT_EQ(reg.ReadString(QStringLiteral("Missing"), QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_TRUE(reg.ReadBool(QStringLiteral("Missing"), true));
    EXPECT_EQ(reg.ReadFloat(QStringLiteral("Missing"), 1.5), 1.5);
    EXPECT_EQ(reg.ReadCurrency(QStringLiteral("Missing"), 2.25), 2.25);
    EXPECT_EQ(reg.ReadDateTime(QStringLiteral("Missing"), TDateTime{3.5}).Value, 3.5);
    EXPECT_TRUE(reg.Reg().HasOpenKey()); // the key stays open after a read
    EXPECT_FALSE(reg.ValueExists(QStringLiteral("Missing")));
}

TEST_F(LxRegistryTest, MissingValuesAndKeysThatCannotBeOpened)
{
    TLxRegistry reg;
    reg.SetSection(QStringLiteral("Params"));
    // Each typed read without a default, the binary read included, must throw the same not-found
    // message naming the full path.
    const std::function<void()> reads[] = {
        [&] { reg.ReadInteger(QStringLiteral("Gone")); },
        [&] { reg.ReadBool(QStringLiteral("Gone")); },
        [&] { reg.ReadString(QStringLiteral("Gone")); },
        [&] { reg.ReadFloat(QStringLiteral("Gone")); },
        [&] { reg.ReadCurrency(QStringLiteral("Gone")); },
        [&] { reg.ReadDate(QStringLiteral("Gone")); },
        [&] { reg.ReadTime(QStringLiteral("Gone")); },
        [&] { reg.ReadDateTime(QStringLiteral("Gone")); },
        [&] {
            char b[4];
            reg.ReadBinaryData(QStringLiteral("Gone"), b, 4);
        },
    };
    for (const auto& read : reads)
        EXPECT_EQ(
            Error(read),
            QStringLiteral("Parameter Gone not found in the registry, the path: HKEY_CURRENT_USER\\Software\\Params"));

    // A 300-character section cannot be opened, and Open throws with the full path in its message.
    reg.SetSection(QString(300, QLatin1Char('s')));
    EXPECT_EQ(Error([&] { reg.Open(); }),
              QStringLiteral("Impossible to open section in the registry, the path:  HKEY_CURRENT_USER\\Software\\") +
                  QString(300, QLatin1Char('s')));
}

TEST_F(LxRegistryTest, ValueFormats)
{
    TLxRegistry reg;
    reg.SetSection(QStringLiteral("Formats"));
    reg.WriteBool(QStringLiteral("Yes"), true);
    reg.WriteBool(QStringLiteral("No"), false);
    // A currency is stored as a 64-bit integer scaled by 10000: 12.3456 becomes 123456.
    reg.WriteCurrency(QStringLiteral("Money"), 12.3456);
    // Floats, dates, date-times and times are all stored as the 8 raw bytes of the double.
    reg.WriteFloat(QStringLiteral("Pi"), 3.25);
    reg.WriteDate(QStringLiteral("Day"), TDateTime{43952.0});
    reg.WriteDateTime(QStringLiteral("Moment"), TDateTime{43952.5});
    reg.WriteTime(QStringLiteral("Noon"), TDateTime{0.5});
    reg.WriteString(QStringLiteral("Text"), QStringLiteral("строка"));
    reg.WriteExpandString(QStringLiteral("Expand"), QStringLiteral("%HOME%/x"));
    // The bytes include a zero and a high byte, to check that binary data is stored unchanged.
    const char raw[] = {'\0', '\x7f', '\xff'};
    reg.WriteBinaryData(QStringLiteral("Raw"), raw, 3);
    reg.WriteInteger(QStringLiteral("Int"), -7);
    EXPECT_FALSE(reg.Reg().HasOpenKey()); // a write closes the key

    auto hive = UserHive();
    auto stored = [&](const char* name) {
        return *hive->ReadValue(QStringLiteral("Software\\Formats"), QLatin1String(name));
    };
    auto doubleBytes = [](double v) { return QByteArray(reinterpret_cast<const char*>(&v), 8); };
    // A bool is stored as a dword, 1 or 0.
    EXPECT_EQ(stored("Yes"), RegValue::MakeDword(QStringLiteral("Yes"), 1));
    EXPECT_EQ(stored("No"), RegValue::MakeDword(QStringLiteral("No"), 0));
    const int64_t scaled = 123456;
    EXPECT_EQ(stored("Money").Bytes, QByteArray(reinterpret_cast<const char*>(&scaled), 8));
    EXPECT_EQ(stored("Pi").Bytes, doubleBytes(3.25));
    EXPECT_EQ(stored("Day").Bytes, doubleBytes(43952.0));
    EXPECT_EQ(stored("Noon").Bytes, doubleBytes(0.5));
    EXPECT_EQ(stored("Expand").Type, RegDataType::ExpandString);
    EXPECT_EQ(stored("Raw").Bytes, QByteArray(raw, 3));

    EXPECT_TRUE(reg.ReadBool(QStringLiteral("Yes")));
    EXPECT_FALSE(reg.ReadBool(QStringLiteral("No")));
    EXPECT_TRUE(reg.ReadBool(QStringLiteral("Int"))); // non-zero reads as true
    EXPECT_EQ(reg.ReadCurrency(QStringLiteral("Money")), 12.3456);
    EXPECT_EQ(reg.ReadFloat(QStringLiteral("Pi")), 3.25);
    EXPECT_EQ(reg.ReadDate(QStringLiteral("Day")).Value, 43952.0);
    EXPECT_EQ(reg.ReadDateTime(QStringLiteral("Moment")).Value, 43952.5);
    EXPECT_EQ(reg.ReadTime(QStringLiteral("Noon")).Value, 0.5);
    EXPECT_EQ(reg.ReadString(QStringLiteral("Text")), QStringLiteral("строка"));
    EXPECT_EQ(reg.ReadString(QStringLiteral("Expand")), QStringLiteral("%HOME%/x"));
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Int")), -7);
    char buffer[8] = {};
    // A larger buffer is fine, and the call returns the stored byte count, 3.
    EXPECT_EQ(reg.ReadBinaryData(QStringLiteral("Raw"), buffer, 8), 3);
    EXPECT_EQ(QByteArray(buffer, 3), QByteArray(raw, 3));
    // A buffer smaller than the stored data throws instead of truncating.
    EXPECT_EQ(Error<ERegistryException>([&] { reg.ReadBinaryData(QStringLiteral("Raw"), buffer, 2); }),
              QStringLiteral("Failed to get data for 'Raw'"));

    // The wrong type is the registry's own error.
    EXPECT_EQ(Error<ERegistryException>([&] { reg.ReadInteger(QStringLiteral("Text")); }),
              QStringLiteral("Invalid data type for 'Text'"));
    // A string read of an integer value throws even with a default given, since the value exists
    // with another type.
    EXPECT_EQ(Error<ERegistryException>([&] { reg.ReadString(QStringLiteral("Int"), QString()); }),
              QStringLiteral("Invalid data type for 'Int'"));
    EXPECT_EQ(Error<ERegistryException>([&] { reg.ReadDate(QStringLiteral("Raw")); }),
              QStringLiteral("Invalid data type for 'Raw'"));
}

TEST_F(LxRegistryTest, DeletingAndSectionRules)
{
    TLxRegistry reg;
    reg.SetSection(QStringLiteral("Del\\Sub"));
    reg.WriteInteger(QStringLiteral("A"), 1);
    reg.WriteInteger(QStringLiteral("B"), 2);
    // DeleteValue works only on an open key, so right after a write it returns false.
    EXPECT_FALSE(reg.DeleteValue(QStringLiteral("A"))); // no key is open after the write
    EXPECT_TRUE(reg.ValueExists(QStringLiteral("A")));  // opens the key
    // Value names match regardless of case, so "a" deletes "A".
    EXPECT_TRUE(reg.DeleteValue(QStringLiteral("a")));
    EXPECT_FALSE(reg.ValueExists(QStringLiteral("A")));
    reg.Close();
    reg.SetSection(QStringLiteral("Del"));
    // Deleting "Del" also removes its subkey "Sub". A second delete returns false because the key
    // is gone.
    EXPECT_TRUE(reg.DeleteKey());
    EXPECT_FALSE(UserHive()->KeyExists(QStringLiteral("Software\\Del\\Sub")));
    EXPECT_FALSE(reg.DeleteKey());

    struct Rule {
        const char* given;
        const char* section;
    };
    // An empty given section keeps the previous one, and "Empty" in any case clears it. Other
    // text, with leading spaces, is taken as is.
    const Rule rules[] = {{"", "Before"}, {"Empty", ""},      {"empty", ""},
                          {"EMPTY", ""},  {"Other", "Other"}, {" Empty", " Empty"}};
    for (const Rule& r : rules) {
        reg.SetSection(QStringLiteral("Before"));
        reg.SetSectionWithRules(QLatin1String(r.given));
        EXPECT_EQ(reg.Section(), QLatin1String(r.section)) << r.given;
    }
}

TEST_F(LxRegistryTest, DamagedHiveIsReportedWithItsFile)
{
    const QString file = RegistryHiveFile(RegRootKey::CurrentUser);
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // 4096 bytes that are not a valid hive.
    f.write(QByteArray(4096, '\x42'));
    f.close();
    TLxRegistry reg;
    const QString message = Error<ERegistryException>([&] { reg.ReadInteger(QStringLiteral("X"), 0); });
    // The error message names the damaged hive file.
    EXPECT_TRUE(message.contains(file)) << message.toStdString();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The damaged file must be left byte for byte as it was, not replaced with a fresh hive.
    EXPECT_EQ(f.readAll(), QByteArray(4096, '\x42'));
}
