/*
 * Tests the registration of component libraries by file and the creation of COM-style objects from
 * them by class id or by name. The test libraries sit in a "components" folder under the program
 * folder and report which library made an object (LibraryTag) and how many objects their module
 * has made (Ordinal). Registrations are process-wide and later ones replace earlier ones, so a
 * test that changes where a class comes from registers kLibA again before it ends. Raised turns an
 * expected exception into a value so its code and message can be checked.
 */
#include "common/ComObjects.h"
#include "platform/Exceptions.h"
#include "common/tests/components/TestComponent.h"
#include "platform/ComText.h"
#include "platform/DynamicLibrary.h"
#include "platform/KnownFolders.h"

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

// A missing ITestObject records a failure but still returns the empty pointer, so the caller's
// ASSERT decides whether to go on.
ComPtr<ITestObject> AsTest(const ComPtr<IUnknown>& object)
{
    auto test = object.As<ITestObject>();
    EXPECT_TRUE(test);
    return test;
}

// The text appended to every creation error, naming the library path and the class id, with parts
// separated by CR.
QString Trailer(const QString& lib, const CLSID& id)
{
    return QStringLiteral("\r\rОшибка при создании COM-объекта:\rБиблиотека: ") + lib + QStringLiteral("\rКласс: ") +
           GuidToString(id);
}

// Only an E is caught; any other exception escapes the test. When nothing is raised, a failure is
// recorded and an E with an empty message and code 0 is returned, so the checks after it still
// run.
template <class E, class F>
E Raised(F f)
{
    try {
        f();
    } catch (const E& e) {
        return e;
    }
    ADD_FAILURE() << "nothing raised";
    return E(QString(), 0);
}
} // namespace

TEST(ComObjects, NamesAreFoundWithoutRegardToCase)
{
    RegisterComLibrary(kLibA);
    EXPECT_EQ(GuidToString(ClassNameToID(QStringLiteral("testcompa.widget"))), GuidToString(CLSID_Widget));
    auto object = AsTest(CreateComObjectByName(QStringLiteral("testCompA.WIDGET")));
    ASSERT_TRUE(object);
    EXPECT_EQ(object->LibraryTag(), 'A');
    QString path;
    ASSERT_TRUE(FindClassLibrary(CLSID_Widget, path));
    EXPECT_EQ(path, kLibA);
}

TEST(ComObjects, LastRegistrationWins)
{
    RegisterComLibrary(kLibA);
    RegisterComLibrary(kLibB);
    // Shared is in both libraries and goes to the library registered last. A name from library A
    // still resolves to that class id, so it gets B's object too.
    EXPECT_EQ(AsTest(CreateComObjectEx(CLSID_Shared))->LibraryTag(), 'B');
    EXPECT_EQ(AsTest(CreateComObjectByName(QStringLiteral("TestCompA.Shared")))->LibraryTag(), 'B');
    RegisterComLibrary(kLibA);
    EXPECT_EQ(AsTest(CreateComObjectEx(CLSID_Shared))->LibraryTag(), 'A');
    // Gadget is only in B, so registering A again leaves it with B.
    EXPECT_EQ(AsTest(CreateComObjectByName(QStringLiteral("TestCompB.Gadget")))->LibraryTag(), 'B');
}

TEST(ComObjects, LibraryIsLoadedOnce)
{
    RegisterComLibrary(kLibA);
    const auto first = AsTest(CreateComObjectEx(CLSID_Widget));
    const auto second = AsTest(CreateComObjectEx(CLSID_Widget));
    // One module: its object counter goes on instead of starting again.
    EXPECT_EQ(second->Ordinal(), first->Ordinal() + 1);
    EXPECT_NE(FindLoadedModule(kLibA), nullptr);
    QString error;
    // Loading an already loaded file returns the same handle instead of a second one.
    EXPECT_EQ(LoadModule(kLibA, &error), FindLoadedModule(kLibA));
}

TEST(ComObjects, InterfacesAreCountedAndQueried)
{
    RegisterComLibrary(kLibA);
    ComPtr<IUnknown> object = CreateComObjectEx(CLSID_Widget);
    void* raw = nullptr;
    // An unsupported interface returns E_NOINTERFACE and sets the out pointer to null.
    EXPECT_EQ(object->QueryInterface(IID_IClassFactory, &raw), E_NOINTERFACE);
    EXPECT_EQ(raw, nullptr);
    ComPtr<ITestObject> test = object.As<ITestObject>();
    ASSERT_TRUE(test);
    object.Reset();
    EXPECT_EQ(test->LibraryTag(), 'A'); // the interface's own reference keeps the object
    // AddRef and Release return the new count: 1 held by test, 2 after AddRef, back to 1 after
    // Release.
    EXPECT_EQ(test->AddRef(), 2u);
    EXPECT_EQ(test->Release(), 1u);
}

TEST(ComObjects, UnknownClassesAreNotRegistered)
{
    const GUID unknown = MakeGuid("{12345678-9ABC-DEF0-1234-56789ABCDEF0}");
    auto e = Raised<EOleSysError>([&] { CreateComObjectEx(unknown); });
    EXPECT_EQ(e.Message(), QStringLiteral("Класс {12345678-9ABC-DEF0-1234-56789ABCDEF0} не зарегистрирован."));
    // The error code stays the class-not-registered code, whether the class is named by id or by
    // name.
    EXPECT_EQ(e.ErrorCode(), REGDB_E_CLASSNOTREG);
    e = Raised<EOleSysError>([] { CreateComObjectByName(QStringLiteral("NoSuch.lib")); });
    EXPECT_EQ(e.Message(), QStringLiteral("Класс NoSuch.lib не зарегистрирован."));
}

TEST(ComObjects, FactoryFailuresAreRaisedWithTheLibraryAndClass)
{
    RegisterComLibrary(kLibA);
    struct Case {
        CLSID id;
        HRESULT code;
        QString message;
    };
    // Orphan has no factory, Broken's factory fails with its own code, and Hollow's factory
    // succeeds but returns no object.
    const Case cases[] = {
        {CLSID_Orphan, CLASS_E_CLASSNOTAVAILABLE,
         QStringLiteral("Не найдена подходящая class factory. Возможно, класс неправильно зарегистрирован")},
        {CLSID_Broken, E_ACCESSDENIED_TEST, HResultMessage(E_ACCESSDENIED_TEST)},
        {CLSID_Hollow, E_POINTER, HResultMessage(E_POINTER)}, // never an empty object
    };
    for (const Case& c : cases) {
        const auto e = Raised<EOleSysError>([&] { CreateComObjectEx(c.id); });
        EXPECT_EQ(e.ErrorCode(), c.code);
        // Each message is the code's text followed by the library and class trailer.
        EXPECT_EQ(e.Message(), c.message + Trailer(kLibA, c.id));
    }
}

TEST(ComObjects, BrokenLibraries)
{
    // No descriptor: not a component library.
    auto ole = Raised<EOleSysError>([] { RegisterComLibrary(Component("testcomp_no_descriptor")); });
    EXPECT_EQ(ole.ErrorCode(), TYPE_E_CANTLOADLIBRARY);
    EXPECT_TRUE(ole.Message().contains(QStringLiteral("testcomp_no_descriptor.ocx")));

    // A descriptor but no DllGetClassObject: registers, creation fails.
    const QString noEntry = Component("testcomp_no_entry");
    RegisterComLibrary(noEntry);
    auto os = Raised<EOSError>([] { CreateComObjectByName(QStringLiteral("TestCompNoEntry.Thing")); });
    EXPECT_TRUE(os.Message().contains(QStringLiteral("DllGetClassObject")));
    EXPECT_TRUE(os.Message().endsWith(Trailer(noEntry, CLSID_NoEntry)));

    // Not a shared object at all, and a missing file.
    QTemporaryDir dir;
    const QString junk = dir.filePath(QStringLiteral("junk.ocx"));
    QFile file(junk);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("this is text, not a library\n");
    file.close();
    ole = Raised<EOleSysError>([&] { RegisterComLibrary(junk); });
    EXPECT_EQ(ole.ErrorCode(), TYPE_E_CANTLOADLIBRARY);
    // CreateFromLibrary loads the given file directly, so a file that is not a library fails with
    // an OS error that carries the trailer.
    os = Raised<EOSError>([&] { CreateFromLibrary(CLSID_Widget, junk); });
    EXPECT_TRUE(os.Message().endsWith(Trailer(junk, CLSID_Widget)));
    const QString missing = dir.filePath(QStringLiteral("missing.ocx"));
    os = Raised<EOSError>([&] { CreateFromLibrary(CLSID_Widget, missing); });
    EXPECT_TRUE(os.Message().endsWith(Trailer(missing, CLSID_Widget)));
}

TEST(ComObjects, RegisterFilesByMask)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QFile::copy(kLibB, dir.filePath(QStringLiteral("gadgets.ocx"))));
    ASSERT_TRUE(QFile::copy(kLibB, dir.filePath(QStringLiteral("gadgets.txt"))));
    // Forward slashes, a doubled and a trailing slash; the mask ignores case.
    RegisterComLibraryFiles(dir.path() + QStringLiteral("//"), QStringLiteral("*.OCX"));
    QString path;
    ASSERT_TRUE(FindClassLibrary(CLSID_Gadget, path));
    // The stored path is the plain one, without the doubled or trailing slash.
    EXPECT_EQ(path, dir.filePath(QStringLiteral("gadgets.ocx")));
    EXPECT_EQ(AsTest(CreateComObjectEx(CLSID_Gadget))->LibraryTag(), 'B');

    // A folder part in the mask, and a file that stops the registration.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    QFile junk(dir.filePath(QStringLiteral("sub/junk.ocx")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.close();
    // The backslash in the mask marks a folder. A file that cannot be registered stops the
    // registration with EOleSysError.
    EXPECT_THROW(RegisterComLibraryFiles(dir.path(), QStringLiteral("sub\\*.ocx")), EOleSysError);
    // A mask that matches no file is not an error.
    EXPECT_NO_THROW(RegisterComLibraryFiles(dir.path(), QStringLiteral("sub\\*.none")));
}

TEST(ComObjects, ACopyCanBeUnloadedAfterUse)
{
    // The updater registers a temporary copy of a library and unloads it at the end.
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("copy.ocx.!!!"));
    ASSERT_TRUE(QFile::copy(kLibA, copy));
    RegisterComLibrary(copy);
    {
        const auto object = AsTest(CreateComObjectEx(CLSID_Widget));
        // Ordinal 1 shows that the copy was loaded as a separate module, with a counter of its
        // own.
        EXPECT_EQ(object->Ordinal(), 1); // a module of its own, not the original file's
    }
    EXPECT_NE(FindLoadedModule(copy), nullptr);
    EXPECT_TRUE(UnloadModule(copy));
    EXPECT_EQ(FindLoadedModule(copy), nullptr);
    // A second unload of the same file returns false.
    EXPECT_FALSE(UnloadModule(copy));
    EXPECT_TRUE(QFile::remove(copy));
    // Points the classes back at the original file for the tests that follow.
    RegisterComLibrary(kLibA);
}
