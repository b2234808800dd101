/*
 * Tests WireToLocalPath, which turns a relative name in wire form (backslashes or forward slashes)
 * into a path below a local root. It throws EWirePathError for names that are empty, absolute,
 * drive-based, hold a NUL, or have parent, current or empty parts. By default it matches existing
 * folders and files without regard to case. LocalToWirePath and JoinLocalPath are covered too.
 */
#include "client/updater/engine/WirePath.h"
#include "support/UpdateFixture.h"

#include <QDir>
#include <gtest/gtest.h>

TEST(WirePath, RefusesPathsThatLeaveTheFolder)
{
    QTemporaryDir dir;
    const char* hostile[] = {
        "",                   // nothing
        "\\etc\\passwd",      // absolute, wire form
        "/etc/passwd",        // absolute, local form
        "\\\\host\\share\\x", // network path
        "C:\\Windows\\x.dll", // drive letter
        "c:x.dll",            // drive-relative
        "..\\x",              // parent
        "a\\..\\..\\x",       // parent further down
        "a/../../x",          // parent, local separators
        "..",                 // parent alone
        ".",                  // the folder itself
        "a\\.\\b",            // current-folder part
        "a\\\\b",             // empty part
        "a\\",                // trailing separator
    };
    for (const char* name : hostile)
        EXPECT_THROW(WireToLocalPath(dir.path(), QString::fromUtf8(name)), EWirePathError) << name;
    // A NUL inside a name is refused; the name is built with QChar(0) because a C string would end
    // there.
    EXPECT_THROW(WireToLocalPath(dir.path(), QStringLiteral("a") + QChar(0) + QStringLiteral("b")), EWirePathError);
}

TEST(WirePath, MapsRelativeNamesBelowTheRoot)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    struct {
        const char* wire;
        const char* local;
    } cases[] = {
        {"x.dll", "/x.dll"},
        {"Reports\\list.frx", "/Reports/list.frx"},
        {"a/b\\c.txt", "/a/b/c.txt"},
        {"..x\\y..", "/..x/y.."}, // dots inside names are names
        {"Отчёты\\список.frx", "/Отчёты/список.frx"},
    };
    // Each result is the root with the name's parts joined by forward slashes. Dots make a parent
    // or current part only when the part is exactly "." or "..", so "..x" and "y.." pass.
    for (const auto& c : cases)
        EXPECT_EQ(WireToLocalPath(root, QString::fromUtf8(c.wire)), root + QString::fromUtf8(c.local)) << c.wire;
}

TEST(WirePath, FindsExistingEntriesWithoutRegardToCase)
{
    QTemporaryDir dir;
    WriteTestFile(dir.path() + QStringLiteral("/Reports/List.FRX"), "x");
    WriteTestFile(dir.path() + QStringLiteral("/Отчёты/Файл.txt"), "x");
    EXPECT_EQ(WireToLocalPath(dir.path(), QStringLiteral("REPORTS\\list.frx")),
              dir.path() + QStringLiteral("/Reports/List.FRX"));
    // A part that matches nothing keeps its own spelling: the folder resolves to Reports, while
    // the new file stays new.frx.
    EXPECT_EQ(WireToLocalPath(dir.path(), QStringLiteral("reports\\new.frx")),
              dir.path() + QStringLiteral("/Reports/new.frx"));
    EXPECT_EQ(WireToLocalPath(dir.path(), QStringLiteral("ОТЧЁТЫ\\файл.TXT")),
              dir.path() + QStringLiteral("/Отчёты/Файл.txt"));
    // Folders only, or nothing.
    EXPECT_EQ(WireToLocalPath(dir.path(), QStringLiteral("REPORTS\\list.frx"), TCaseResolution::Folders),
              dir.path() + QStringLiteral("/Reports/list.frx"));
    // With None every part keeps its spelling, yet the checks against leaving the folder still
    // apply, as the next line shows.
    EXPECT_EQ(WireToLocalPath(dir.path(), QStringLiteral("REPORTS\\list.frx"), TCaseResolution::None),
              dir.path() + QStringLiteral("/REPORTS/list.frx"));
    EXPECT_THROW(WireToLocalPath(dir.path(), QStringLiteral("..\\x"), TCaseResolution::None), EWirePathError);
    // An exact match wins over another spelling.
    WriteTestFile(dir.path() + QStringLiteral("/reports/list.frx"), "y");
    // Once reports/list.frx also exists, the part spelled exactly wins over Reports and List.FRX.
    EXPECT_EQ(WireToLocalPath(dir.path(), QStringLiteral("reports\\list.frx")),
              dir.path() + QStringLiteral("/reports/list.frx"));
}

TEST(WirePath, ConvertsAndJoins)
{
    EXPECT_EQ(LocalToWirePath(QStringLiteral("a/b/c")), QStringLiteral("a\\b\\c"));
    EXPECT_EQ(JoinLocalPath(QStringLiteral("/x/"), QStringLiteral("y")), QStringLiteral("/x/y"));
    EXPECT_EQ(JoinLocalPath(QStringLiteral("/x"), QStringLiteral("y")), QStringLiteral("/x/y"));
    EXPECT_EQ(JoinLocalPath(QString(), QStringLiteral("y")), QStringLiteral("y"));
}
