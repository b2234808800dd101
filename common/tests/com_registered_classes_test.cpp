// Classes registered for the user and the machine (Software\Classes of the
// two hives), found by CreateComObjectEx and CreateComObjectByName when this
// process registered no library that declares them. This program registers
// nothing in-process, so every class here comes from the hives.

#include "common/ComObjects.h"
#include "common/tests/QtPrinters.h"
#include "common/tests/components/TestComponent.h"
#include "platform/ComRegistration.h"
#include "platform/ComText.h"
#include "platform/KnownFolders.h"
#include "platform/RegistryHive.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
QString Component(const char* name)
{
    return ProgramFolder() + QStringLiteral("/components/") + QLatin1String(name) + QStringLiteral(".ocx");
}

const QString kLibA = Component("testcomp_library_a");
const QString kLibB = Component("testcomp_library_b");

std::shared_ptr<RegistryHive> Hive(RegRootKey root)
{
    return RegistryHive::Open(RegistryHiveFile(root));
}

int32_t Tag(const ComPtr<IUnknown>& object)
{
    const auto test = object.As<ITestObject>();
    EXPECT_TRUE(test);
    return test ? test->LibraryTag() : 0;
}

template <class F>
QString NotRegisteredText(F f)
{
    try {
        f();
    } catch (const EOleSysError& e) {
        EXPECT_EQ(e.ErrorCode(), REGDB_E_CLASSNOTREG) << e.Message().toStdString();
        return e.Message();
    }
    ADD_FAILURE() << "nothing raised";
    return QString();
}

class RegisteredClasses : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const RegRootKey root : {RegRootKey::CurrentUser, RegRootKey::LocalMachine})
            Hive(root)->DeleteKey(kClassesKey);
    }
    QTemporaryDir FDir;
};
} // namespace

TEST_F(RegisteredClasses, ForTheUserAsComKeepsThem)
{
    RegisterComServer(RegRootKey::CurrentUser, ReadComLibraryInfo(kLibB));
    const QString id = GuidToString(CLSID_Gadget);
    const auto user = Hive(RegRootKey::CurrentUser);
    EXPECT_EQ(user->ReadValue(QStringLiteral("Software\\Classes\\CLSID\\%1\\InprocServer32").arg(id), QString()),
              RegValue::MakeString(QString(), kLibB));
    EXPECT_EQ(user->ReadValue(QStringLiteral("Software\\Classes\\TestCompB.Gadget\\CLSID"), QString()),
              RegValue::MakeString(QString(), id));
    EXPECT_FALSE(Hive(RegRootKey::LocalMachine)->KeyExists(kClassesKey));

    EXPECT_EQ(Tag(CreateComObjectEx(CLSID_Gadget)), 'B');
    EXPECT_EQ(Tag(CreateComObjectByName(QStringLiteral("testcompb.GADGET"))), 'B');
    // This process's own registry is unchanged.
    QString path;
    EXPECT_FALSE(FindClassLibrary(CLSID_Gadget, path));
    EXPECT_EQ(NotRegisteredText([] { ClassNameToID(QStringLiteral("TestCompB.Gadget")); }),
              QStringLiteral("Класс TestCompB.Gadget не зарегистрирован."));
}

TEST_F(RegisteredClasses, ForTheMachine)
{
    RegisterComServer(RegRootKey::LocalMachine, ReadComLibraryInfo(kLibA));
    EXPECT_FALSE(Hive(RegRootKey::CurrentUser)->KeyExists(kClassesKey));
    EXPECT_EQ(Tag(CreateComObjectEx(CLSID_Widget)), 'A');
    EXPECT_EQ(Tag(CreateComObjectByName(QStringLiteral("TestCompA.Widget"))), 'A');
}

// As in COM's merged view, the user's entry hides the machine's, also when
// the user's library is gone.
TEST_F(RegisteredClasses, TheUsersEntryHidesTheMachines)
{
    RegisterComServer(RegRootKey::LocalMachine, ReadComLibraryInfo(kLibA));
    const QString copy = FDir.filePath(QStringLiteral("gadgets.ocx"));
    ASSERT_TRUE(QFile::copy(kLibB, copy));
    RegisterComServer(RegRootKey::CurrentUser, ReadComLibraryInfo(copy));
    EXPECT_EQ(Tag(CreateComObjectEx(CLSID_Shared)), 'B');
    // The ProgID comes from the machine, its class from the user.
    EXPECT_EQ(Tag(CreateComObjectByName(QStringLiteral("TestCompA.Shared"))), 'B');

    ASSERT_TRUE(QFile::remove(copy));
    const QString shared = QStringLiteral("Класс %1 не зарегистрирован.").arg(GuidToString(CLSID_Shared));
    EXPECT_EQ(NotRegisteredText([] { CreateComObjectEx(CLSID_Shared); }), shared);
    EXPECT_EQ(NotRegisteredText([] { CreateComObjectByName(QStringLiteral("TestCompB.Shared")); }), shared);

    EXPECT_EQ(UnregisterComServer(RegRootKey::CurrentUser, copy).size(), 2);
    EXPECT_EQ(Tag(CreateComObjectEx(CLSID_Shared)), 'A');
    EXPECT_EQ(Tag(CreateComObjectByName(QStringLiteral("TestCompA.Shared"))), 'A');
    EXPECT_EQ(NotRegisteredText([] { CreateComObjectByName(QStringLiteral("TestCompB.Shared")); }),
              QStringLiteral("Класс TestCompB.Shared не зарегистрирован."));
}

// Entries an installer did not write, or that went stale: the class is not
// registered. Only a regular file is loaded, and what fails there is the
// class error too, as it was for the system's registered classes.
TEST_F(RegisteredClasses, OnlyAnAbsolutePathOfARegularFileIsALibrary)
{
    const QString id = GuidToString(CLSID_Gadget);
    const QString serverKey = QStringLiteral("Software\\Classes\\CLSID\\%1\\InprocServer32").arg(id);
    const QString progIDKey = QStringLiteral("Software\\Classes\\TestCompB.Gadget\\CLSID");
    const auto user = Hive(RegRootKey::CurrentUser);
    user->WriteValue(progIDKey, RegValue::MakeString(QString(), id));
    const QString junk = FDir.filePath(QStringLiteral("junk.ocx"));
    QFile file(junk);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(100, 'x'));
    file.close();
    const RegValue stored[] = {
        RegValue::MakeString(QString(), FDir.filePath(QStringLiteral("removed.ocx"))),
        RegValue::MakeString(QString(), junk),
        RegValue::MakeString(QString(), FDir.path()),
        RegValue::MakeString(QString(), QStringLiteral("components/testcomp_library_b.ocx")),
        RegValue::MakeString(QString(), QString()),
        RegValue::MakeBinary(QString(), kLibB.toUtf8()),
    };
    const QString expected = QStringLiteral("Класс %1 не зарегистрирован.").arg(id);
    QDir::setCurrent(ProgramFolder()); // the relative path would name the real library
    for (const RegValue& value : stored) {
        user->WriteValue(serverKey, value);
        EXPECT_EQ(NotRegisteredText([] { CreateComObjectEx(CLSID_Gadget); }), expected) << value.Text.toStdString();
        EXPECT_EQ(NotRegisteredText([] { CreateComObjectByName(QStringLiteral("TestCompB.Gadget")); }), expected);
    }
    user->WriteValue(serverKey, RegValue::MakeString(QString(), kLibB));
    EXPECT_EQ(Tag(CreateComObjectEx(CLSID_Gadget)), 'B');

    // A ProgID that names no class, or that cannot be a key name.
    user->WriteValue(progIDKey, RegValue::MakeString(QString(), QStringLiteral("Gadget")));
    for (const char* name : {"TestCompB.Gadget", "Software\\Classes\\TestCompB.Gadget", ""})
        EXPECT_EQ(NotRegisteredText([&] { CreateComObjectByName(QString::fromUtf8(name)); }),
                  QStringLiteral("Класс %1 не зарегистрирован.").arg(QString::fromUtf8(name)));
}

// A user or a machine without a hive file: nothing is registered, and
// looking creates no file. A damaged hive file holds nothing.
TEST_F(RegisteredClasses, UnregisteredClassesAndNoHiveFiles)
{
    const QByteArray config = qgetenv("XDG_CONFIG_HOME");
    const QByteArray machine = qgetenv("OST_HKLM_FILE");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(FDir.filePath(QStringLiteral("config"))));
    qputenv("OST_HKLM_FILE", QFile::encodeName(FDir.filePath(QStringLiteral("system/HKLM.sqlite3"))));
    EXPECT_EQ(NotRegisteredText([] { CreateComObjectEx(CLSID_Gadget); }),
              QStringLiteral("Класс {0F3C2D1E-2222-4A5B-8C7D-000000000002} не зарегистрирован."));
    EXPECT_EQ(NotRegisteredText([] { CreateComObjectByName(QStringLiteral("TestCompB.Gadget")); }),
              QStringLiteral("Класс TestCompB.Gadget не зарегистрирован."));
    EXPECT_TRUE(QDir(FDir.path()).isEmpty());

    // A damaged hive holds no class, and is left as it is.
    const QString damaged = FDir.filePath(QStringLiteral("system/HKLM.sqlite3"));
    ASSERT_TRUE(QDir().mkpath(FDir.filePath(QStringLiteral("system"))));
    QFile junk(damaged);
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(5000, 'x'));
    junk.close();
    EXPECT_EQ(NotRegisteredText([] { CreateComObjectEx(CLSID_Gadget); }),
              QStringLiteral("Класс {0F3C2D1E-2222-4A5B-8C7D-000000000002} не зарегистрирован."));
    EXPECT_EQ(NotRegisteredText([] { CreateComObjectByName(QStringLiteral("TestCompB.Gadget")); }),
              QStringLiteral("Класс TestCompB.Gadget не зарегистрирован."));
    ASSERT_TRUE(junk.open(QIODevice::ReadOnly));
    EXPECT_EQ(junk.readAll(), QByteArray(5000, 'x'));
    qputenv("XDG_CONFIG_HOME", config);
    qputenv("OST_HKLM_FILE", machine);

    // Hives that exist but hold the class in neither.
    RegisterComServer(RegRootKey::CurrentUser, ReadComLibraryInfo(kLibA));
    RegisterComServer(RegRootKey::LocalMachine, ReadComLibraryInfo(kLibA));
    EXPECT_EQ(NotRegisteredText([] { CreateComObjectEx(CLSID_Gadget); }),
              QStringLiteral("Класс {0F3C2D1E-2222-4A5B-8C7D-000000000002} не зарегистрирован."));
}

TEST_F(RegisteredClasses, AFailingFactoryIsTheClassError)
{
    RegisterComServer(RegRootKey::CurrentUser, ReadComLibraryInfo(kLibA));
    for (const CLSID& id : {CLSID_Orphan, CLSID_Broken, CLSID_Hollow})
        EXPECT_EQ(NotRegisteredText([&] { CreateComObjectEx(id); }),
                  QStringLiteral("Класс %1 не зарегистрирован.").arg(GuidToString(id)));
    EXPECT_EQ(NotRegisteredText([] { CreateComObjectByName(QStringLiteral("TestCompA.Broken")); }),
              QStringLiteral("Класс %1 не зарегистрирован.").arg(GuidToString(CLSID_Broken)));
    EXPECT_EQ(Tag(CreateComObjectByName(QStringLiteral("TestCompA.Widget"))), 'A');
}
