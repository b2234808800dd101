/*
 * Tests of TUpdateEngine's static helpers: splitting delimited text, picking the first reachable
 * folder from a ';' list, building the update program's argument list, starting it from a folder,
 * and finding the running program's folder. The start test runs a shell script in place of the
 * update program and reads back the arguments it received.
 */
#include "client/updater/engine/UpdateEngine.h"
#include "common/ENError.h"
#include "support/UpdateFixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <gtest/gtest.h>

TEST(UpdateEngine, SplitsWithTheDelimitedTextRules)
{
    // Quotes group spaces, a doubled quote inside quotes yields one quote, unquoted spaces split
    // like ';', a leading or trailing ';' gives an empty part, and empty text gives no parts.
    struct {
        const char* text;
        QStringList parts;
    } cases[] = {
        {"a;b", {"a", "b"}},
        {" a ; b ", {"a", "b"}},
        {"a b;c", {"a", "b", "c"}},
        {"\"a b\";c", {"a b", "c"}},
        {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
        {"a;", {"a", ""}},
        {";a", {"", "a"}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TUpdateEngine::SplitDelimited(QString::fromUtf8(c.text), QLatin1Char(';')), c.parts) << c.text;
}

TEST(UpdateEngine, LookupPathReturnsTheFirstReachableFolder)
{
    QTemporaryDir dir;
    const QString second = dir.path() + QStringLiteral("/second");
    QDir().mkpath(second);
    // Entries are trimmed: " second " matches the folder, and "first" does not exist.
    const QString list = dir.path() + QStringLiteral("/first ; ") + second + QStringLiteral(" ");
    EXPECT_EQ(TUpdateEngine::LookupPath(list, false), second);
    const QString none = dir.path() + QStringLiteral("/x;") + dir.path() + QStringLiteral("/y");
    // With the second argument false an unreachable list yields an empty string; with true it
    // raises ENError.
    EXPECT_EQ(TUpdateEngine::LookupPath(none, false), QString());
    try {
        TUpdateEngine::LookupPath(none, true);
        FAIL() << "no error";
    } catch (const ENError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Ни один путь из списка ") + none + QStringLiteral(" не доступен. "));
    }
}

TEST(UpdateEngine, UpdaterArguments)
{
    // Empty input arguments are dropped, "/UPDATEMODE" appears when the flag is false, and the
    // share argument stays one entry despite its space.
    EXPECT_EQ(TUpdateEngine::UpdaterArguments({"/INI:x.ini", ""}, 42, false, "/UPDATESHAREPATH:/mnt/my share"),
              (QStringList{"/INI:x.ini", "/ROOTPROCESS:42", "/UPDATEMODE", "/UPDATESHAREPATH:/mnt/my share"}));
    // The true flag leaves out "/UPDATEMODE" and an empty share argument is omitted.
    EXPECT_EQ(TUpdateEngine::UpdaterArguments({}, 7, true, QString()), QStringList{"/ROOTPROCESS:7"});
}

TEST(UpdateEngine, StartsTheUpdateProgramWithItsArguments)
{
    QTemporaryDir dir;
    const QString out = dir.path() + QStringLiteral("/args.txt");
    // The script writes each argument on its own line to a temporary file and then renames it, so
    // the output file appears only once complete.
    WriteTestFile(dir.path() + QStringLiteral("/updater"),
                  "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.tmp\"; mv \"$0.tmp\" " +
                      QFile::encodeName(out) + "\n");
    QFile::setPermissions(dir.path() + QStringLiteral("/updater"), QFile::ReadOwner | QFile::ExeOwner);
    ASSERT_TRUE(TUpdateEngine::StartUpdaterIn(
        dir.path(), TUpdateEngine::UpdaterArguments({}, 5, false, QStringLiteral("/UPDATESHAREPATH:/a b; rm -rf x"))));
    QElapsedTimer t;
    t.start();
    // The program runs on its own, so the test polls for up to 20 seconds in 10 ms steps.
    while (!QFile::exists(out) && t.elapsed() < 20000)
        QThread::msleep(10);
    EXPECT_EQ(ReadTestFile(out), QByteArray("/ROOTPROCESS:5\n/UPDATEMODE\n/UPDATESHAREPATH:/a b; rm -rf x\n"));
}

TEST(UpdateEngine, ExePathIsTheProgramFolder)
{
    const QString path = TUpdateEngine::GetExePath();
    EXPECT_TRUE(path.endsWith(QLatin1Char('/')));
    // The test executable's own name must be found in the returned folder.
    EXPECT_TRUE(QFile::exists(path + QStringLiteral("updater_update_engine_test")));
}
