/*
 * Exercises TParams through a subclass whose SetDefaults fills Count, Flag and Path. Each test
 * points XDG_CONFIG_HOME at its own temporary folder, so the current-user hive the fixture opens
 * starts out empty. The fixture reads that hive back directly to see what SetValue actually
 * stored. The listener functions record the stored Count at the moment they run, which shows
 * whether they fire before or after the write. The tests cover Reset (defaults in memory only),
 * Load (stored values over defaults) and SetValue (skipping equal values, keeping a parameter's
 * type, refusing types it cannot map).
 */
#include "common/Params.h"

#include <QDate>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
// What the listeners saw, in order: "<listener>:<registry value of Count>".
QStringList gHeard;
// Set in SetUp. It reads Count from the hive under kKey and gives "none" when it is absent, so
// each gHeard entry shows what was stored when that listener ran.
std::function<QString()> gRegistryCount;

void CountListener1()
{
    gHeard << QStringLiteral("1:") + gRegistryCount();
}
void CountListener2()
{
    gHeard << QStringLiteral("2:") + gRegistryCount();
}

class TTestParams : public TParams {
public:
    // The root path and section "Updater" name the same key as kKey, so Stored() reads exactly
    // where this object writes.
    TTestParams() : TParams(QStringLiteral("\\Software\\Ostrel\\ClientUpdater\\2.45\\"), QStringLiteral("Updater")) {}
    // When true, SetDefaults throws only after all three values are set.
    bool FailDefaults = false;
    void SetDefaults() override
    {
        // An int, a bool and a string: Count and Flag become DWORD parameters and Path a string
        // one, as the Stored checks show.
        SetValue(QStringLiteral("Count"), 3);
        SetValue(QStringLiteral("Flag"), true);
        SetValue(QStringLiteral("Path"), QStringLiteral("/srv/share"));
        if (FailDefaults)
            throw Exception(QStringLiteral("defaults failed"));
    }
};

class ParamsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A new configuration home per test keeps values written by one test out of the next; the
        // folder and its contents go away with FDir.
        qputenv("XDG_CONFIG_HOME", FDir.filePath(QStringLiteral("config")).toUtf8());
        gHeard.clear();
        // Captures this, so it is valid only while the fixture lives; the int32_t cast prints a
        // stored DWORD as signed.
        gRegistryCount = [this] {
            const auto v = Hive()->ReadValue(kKey, QStringLiteral("Count"));
            return v ? QString::number(int32_t(v->Dword)) : QStringLiteral("none");
        };
    }
    void TearDown() override { qunsetenv("XDG_CONFIG_HOME"); }
    // Opens the hive on each call rather than caching it, so every read goes through
    // RegistryHive::Open for the current-user hive file.
    std::shared_ptr<RegistryHive> Hive() { return RegistryHive::Open(RegistryHiveFile(RegRootKey::CurrentUser)); }
    std::optional<RegValue> Stored(const char* name) { return Hive()->ReadValue(kKey, QLatin1String(name)); }

    template <class F>
    static QString Error(F f)
    {
        try {
            f();
        } catch (const Exception& e) {
            return e.Message();
        }
        return QStringLiteral("nothing raised");
    }

    // Same path as the TParams root without its leading backslash, followed by the section.
    const QString kKey = QStringLiteral("Software\\Ostrel\\ClientUpdater\\2.45\\Updater");
    QTemporaryDir FDir;
};
} // namespace

TEST_F(ParamsTest, ResetSetsDefaultsWithoutWriting)
{
    TTestParams params;
    EXPECT_EQ(params.CurrentSection(), QStringLiteral("Updater"));
    params.Reset();
    EXPECT_EQ(params.Mode(), mdNormal);
    // Parameter names are matched without regard to case: "count" and "PATH" find Count and Path.
    EXPECT_EQ(params.GetValue(QStringLiteral("count")).toInt(), 3);
    EXPECT_EQ(params.GetValue(QStringLiteral("PATH")).toString(), QStringLiteral("/srv/share"));
    EXPECT_FALSE(Stored("Count"));
    EXPECT_FALSE(Stored("Flag"));

    // The mode comes back also when the defaults fail.
    params.FailDefaults = true;
    // The defaults' exception reaches the caller, yet Mode() is back to mdNormal afterwards.
    EXPECT_EQ(Error([&] { params.Reset(); }), QStringLiteral("defaults failed"));
    EXPECT_EQ(params.Mode(), mdNormal);
}

TEST_F(ParamsTest, LoadReadsTheRegistryOverTheDefaults)
{
    // Stored as "count" in lower case; Load still applies it to Count, and Flag 0 overrides the
    // default true.
    Hive()->WriteValue(kKey, RegValue::MakeDword(QStringLiteral("count"), 9));
    Hive()->WriteValue(kKey, RegValue::MakeDword(QStringLiteral("Flag"), 0));
    TTestParams params;
    params.Load();
    EXPECT_EQ(params.GetValue(QStringLiteral("Count")).toInt(), 9);
    EXPECT_FALSE(params.GetValue(QStringLiteral("Flag")).toBool());
    EXPECT_EQ(params.GetValue(QStringLiteral("Path")).toString(), QStringLiteral("/srv/share")); // missing: default
    EXPECT_FALSE(Stored("Path")); // loading writes nothing

    // A value of the wrong type makes the load fail with the registry's error.
    Hive()->WriteValue(kKey, RegValue::MakeString(QStringLiteral("Count"), QStringLiteral("nine")));
    // A fresh object, because the Count value in the hive is now a string and Load reports the
    // registry's type error for it.
    TTestParams broken;
    EXPECT_EQ(Error([&] { broken.Load(); }), QStringLiteral("Invalid data type for 'Count'"));
}

TEST_F(ParamsTest, SetValueCallsListenersBeforeTheWrite)
{
    TTestParams params;
    params.Load();
    // Listeners are keyed by parameter name regardless of case, and adding the same function again
    // under "COUNT" does not make it fire twice, as the next checks show.
    params.addListener(QStringLiteral("Count"), CountListener1);
    params.addListener(QStringLiteral("count"), CountListener2);
    params.addListener(QStringLiteral("COUNT"), CountListener1); // already there

    // Equal to the default 3, so no listener runs and nothing is written.
    params.SetValue(QStringLiteral("Count"), 3); // equal: nothing at all
    EXPECT_TRUE(gHeard.isEmpty());
    EXPECT_FALSE(Stored("Count"));

    params.SetValue(QStringLiteral("Count"), 5);
    // Both saw "none": listeners run in the order added and before 5 reaches the hive.
    EXPECT_EQ(gHeard, (QStringList{QStringLiteral("1:none"), QStringLiteral("2:none")}));
    EXPECT_EQ(Stored("Count")->Dword, 5u);

    // "6" is converted to the DWORD the parameter already has; listener 2 still sees the
    // previously stored 5.
    params.SetValue(QStringLiteral("Count"), QStringLiteral("6")); // another variant type, same parameter type
    EXPECT_EQ(Stored("Count")->Type, RegDataType::Dword);
    EXPECT_EQ(Stored("Count")->Dword, 6u);
    EXPECT_EQ(gHeard.last(), QStringLiteral("2:5"));

    // One removal is enough to silence CountListener1, so the duplicate add registered it only
    // once.
    params.removeListener(QStringLiteral("Count"), CountListener1);
    params.removeListener(QStringLiteral("Flag"), CountListener1); // without listeners: unchanged
    gHeard.clear();
    params.SetValue(QStringLiteral("Count"), 7);
    EXPECT_EQ(gHeard, QStringList{QStringLiteral("2:6")});

    params.SetValue(QStringLiteral("Flag"), false);
    EXPECT_EQ(Stored("Flag")->Dword, 0u);
    // A string with backslashes is written verbatim.
    params.SetValue(QStringLiteral("Path"), QStringLiteral("\\\\srv\\x"));
    EXPECT_EQ(Stored("Path")->Text, QStringLiteral("\\\\srv\\x"));
}

TEST_F(ParamsTest, ResetFiresListenersButWritesNothing)
{
    TTestParams params;
    params.Load();
    params.SetValue(QStringLiteral("Count"), 10);
    params.addListener(QStringLiteral("Count"), CountListener1);
    // The listener sees 10, the value before the reset; the hive keeps 10 while the in-memory
    // value returns to 3.
    params.Reset();
    EXPECT_EQ(gHeard, QStringList{QStringLiteral("1:10")});
    EXPECT_EQ(params.GetValue(QStringLiteral("Count")).toInt(), 3);
    EXPECT_EQ(Stored("Count")->Dword, 10u);
}

TEST_F(ParamsTest, NewParametersTakeTheirTypeFromTheValue)
{
    TTestParams params;
    struct Case {
        const char* name;
        QVariant value;
        const char* error; // none: accepted
        // Expected registry type; None for values that are refused.
        RegDataType stored;
    };
    // Signed -1 is stored as 0xFFFFFFFF; short, byte and bool also become DWORD; a QByteArray
    // becomes a string; doubles, dates and null share one error; 64-bit integers have their own.
    const Case cases[] = {
        {"Int", QVariant(int(-1)), nullptr, RegDataType::Dword},
        {"UInt", QVariant(uint(7)), nullptr, RegDataType::Dword},
        {"Short", QVariant::fromValue<short>(5), nullptr, RegDataType::Dword},
        {"Byte", QVariant::fromValue<uchar>(200), nullptr, RegDataType::Dword},
        {"Bool", QVariant(true), nullptr, RegDataType::Dword},
        {"Text", QVariant(QStringLiteral("t")), nullptr, RegDataType::String},
        {"Bytes", QVariant(QByteArray("b")), nullptr, RegDataType::String},
        {"Float", QVariant(1.5), "Неверный тип параметра", RegDataType::None},
        {"Date", QVariant(QDate(2020, 5, 1)), "Неверный тип параметра", RegDataType::None},
        {"Null", QVariant(), "Неверный тип параметра", RegDataType::None},
        {"Big", QVariant(qint64(1)), "Параметр int64 пока не обрабатывается", RegDataType::None},
        {"BigU", QVariant(quint64(1)), "Параметр int64 пока не обрабатывается", RegDataType::None},
    };
    for (const Case& c : cases) {
        const QString name = QLatin1String(c.name);
        if (c.error) {
            EXPECT_EQ(Error([&] { params.SetValue(name, c.value); }), QString::fromUtf8(c.error)) << c.name;
            // A refused value leaves no parameter behind, so GetValue reports it missing.
            EXPECT_EQ(Error([&] { params.GetValue(name); }), QStringLiteral("Параметр %1 не найден").arg(name));
        } else {
            params.SetValue(name, c.value);
            // GetValue hands back the variant as it was given, type included.
            EXPECT_EQ(params.GetValue(name), c.value) << c.name;
            ASSERT_TRUE(Stored(c.name)) << c.name;
            EXPECT_EQ(Stored(c.name)->Type, c.stored) << c.name;
        }
    }
    EXPECT_EQ(Stored("Int")->Dword, 0xFFFFFFFFu);
    EXPECT_EQ(Stored("Bool")->Dword, 1u);
    EXPECT_EQ(Stored("Bytes")->Text, QStringLiteral("b"));
}

TEST_F(ParamsTest, MissingParametersAndSections)
{
    TTestParams params;
    params.Reset();
    const QString missing = QStringLiteral("Параметр Nope не найден");
    EXPECT_EQ(Error([&] { params.GetValue(QStringLiteral("Nope")); }), missing);
    EXPECT_EQ(Error([&] { params.addListener(QStringLiteral("Nope"), CountListener1); }), missing);
    EXPECT_EQ(Error([&] { params.removeListener(QStringLiteral("Nope"), CountListener1); }), missing);

    // The section changes only the last part of the key SetValue writes to; the Updater key stays
    // without Count.
    params.SetCurrentSection(QStringLiteral("Other"));
    params.SetValue(QStringLiteral("Count"), 4);
    EXPECT_EQ(Hive()
                  ->ReadValue(QStringLiteral("Software\\Ostrel\\ClientUpdater\\2.45\\Other"), QStringLiteral("Count"))
                  ->Dword,
              4u);
    EXPECT_FALSE(Stored("Count"));

    // A value that cannot become the parameter's integer is refused, not written as 0.
    EXPECT_THROW(params.SetValue(QStringLiteral("Count"), QStringLiteral("many")), EConvertError);
}
