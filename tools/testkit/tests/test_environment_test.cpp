// A test program run by hand, outside CTest, finds the build's programs and
// the sources, keeps settings and logs in a temporary folder of its own, and
// leaves a failing case's folder behind with its path printed.
//
// The cases named Child run only as this program's own child process (with
// OST_TESTKIT_CHILD set): one reports its environment, one fails on purpose.

#include "common/tests/QtPrinters.h"
#include "tools/testkit/TestEnvironment.h"
#include "tools/testkit/TestFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>
#include <stdexcept>

namespace {

struct ChildRun {
    int Code = -1;
    QString Out;
    QString Err;
};

// Runs this program's case Child.<ACase> with the environment of a shell that
// has none of CTest's variables, and XDG folders pointing at AUserHome.
ChildRun RunChild(const QString& ACase, const QString& AUserHome)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"OST_BIN_DIR", "OST_SOURCE_DIR", "OST_HKLM_FILE", "OST_KEEP_TEST_DIRS"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("HOME"), AUserHome);
    env.insert(QStringLiteral("XDG_DATA_HOME"), AUserHome + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), AUserHome + QStringLiteral("/.config"));
    env.insert(QStringLiteral("OST_TESTKIT_CHILD"), ACase);
    QProcess child;
    child.setProcessEnvironment(env);
    child.setWorkingDirectory(AUserHome);
    child.start(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(),
                {QStringLiteral("--gtest_filter=Child.") + ACase});
    if (!child.waitForFinished(60000))
        throw std::runtime_error("the child test program did not end");
    return {child.exitCode(), QString::fromUtf8(child.readAllStandardOutput()),
            QString::fromUtf8(child.readAllStandardError())};
}

bool IsChild(const char* ACase)
{
    return qEnvironmentVariable("OST_TESTKIT_CHILD") == QLatin1String(ACase);
}

// The value after "<AName>=" on a line of the child's report.
QString Reported(const QString& AOut, const QString& AName)
{
    const QRegularExpression line(QStringLiteral("^%1=(.*)$").arg(AName), QRegularExpression::MultilineOption);
    return line.match(AOut).captured(1);
}

} // namespace

TEST(Child, Report)
{
    if (!IsChild("Report"))
        GTEST_SKIP() << "runs as the child of TestEnvironment.OutsideCTest";
    for (const char* name : {"OST_BIN_DIR", "OST_SOURCE_DIR", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR",
                             "OST_HKLM_FILE", "QT_QPA_PLATFORM"})
        std::printf("%s=%s\n", name, qgetenv(name).constData());
    std::printf("PRIVATE=%s\n", qPrintable(testkit::PrivateFolder()));
    // What a program under test does: a log and a setting of its own.
    for (const char* folder : {"XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
        QDir().mkpath(qEnvironmentVariable(folder) + QStringLiteral("/ostrel"));
        QFile file(qEnvironmentVariable(folder) + QStringLiteral("/ostrel/written.txt"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
}

TEST(Child, Fails)
{
    if (!IsChild("Fails"))
        GTEST_SKIP() << "runs as the child of TestFolder.FailingCaseKeepsItsFolderAndSaysWhere";
    TestFolder folder;
    QFile file(folder.filePath(QStringLiteral("evidence.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("left for a look");
    file.close();
    ADD_FAILURE() << "on purpose";
}

TEST(TestEnvironment, OutsideCTestFindsTheBuildAndKeepsToItsOwnFolders)
{
    TestFolder home;
    const ChildRun run = RunChild(QStringLiteral("Report"), home.path());
    ASSERT_EQ(run.Code, 0) << run.Err.toStdString();

    // The same folders CTest gives (this program runs under CTest or was given
    // them by its own start).
    EXPECT_EQ(Reported(run.Out, QStringLiteral("OST_BIN_DIR")), testkit::BinDir());
    EXPECT_TRUE(QFileInfo(testkit::BinDir() + QStringLiteral("/corba_appserver")).isExecutable());
    EXPECT_EQ(Reported(run.Out, QStringLiteral("OST_SOURCE_DIR")), testkit::SourceDir());
    EXPECT_TRUE(QFileInfo(testkit::SourceDir() + QStringLiteral("/tools/appserver/appserver.py")).isFile());

    const QString own = Reported(run.Out, QStringLiteral("PRIVATE"));
    EXPECT_TRUE(own.startsWith(QDir::tempPath() + QStringLiteral("/ost-test-tools_test_environment_test-")))
        << own.toStdString();
    EXPECT_EQ(Reported(run.Out, QStringLiteral("XDG_DATA_HOME")), own + QStringLiteral("/data"));
    EXPECT_EQ(Reported(run.Out, QStringLiteral("XDG_CONFIG_HOME")), own + QStringLiteral("/config"));
    EXPECT_EQ(Reported(run.Out, QStringLiteral("XDG_RUNTIME_DIR")), own + QStringLiteral("/runtime"));
    EXPECT_EQ(Reported(run.Out, QStringLiteral("OST_HKLM_FILE")), own + QStringLiteral("/system/HKLM.sqlite3"));
    EXPECT_FALSE(QFileInfo::exists(own)) << "a passing run removes its folder";
    // Nothing landed in the user's folders.
    EXPECT_EQ(QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

TEST(TestFolder, FailingCaseKeepsItsFolderAndSaysWhere)
{
    TestFolder home;
    const ChildRun run = RunChild(QStringLiteral("Fails"), home.path());
    EXPECT_EQ(run.Code, 1);
    const QRegularExpression kept(QStringLiteral("^Test folder of Child.Fails kept: (\\S+)$"),
                                  QRegularExpression::MultilineOption);
    const QString folder = kept.match(run.Err).captured(1);
    ASSERT_FALSE(folder.isEmpty()) << run.Err.toStdString();
    QFile evidence(folder + QStringLiteral("/evidence.txt"));
    EXPECT_TRUE(evidence.open(QIODevice::ReadOnly));
    EXPECT_EQ(evidence.readAll(), "left for a look");
    QDir(folder).removeRecursively();

    // The program's settings folder stays too, for the log of what failed.
    const QRegularExpression settings(QStringLiteral("^Settings and logs of this run kept in (\\S+)$"),
                                      QRegularExpression::MultilineOption);
    const QString own = settings.match(run.Err).captured(1);
    ASSERT_FALSE(own.isEmpty()) << run.Err.toStdString();
    EXPECT_TRUE(QFileInfo(own + QStringLiteral("/runtime")).isDir());
    QDir(own).removeRecursively();
}

TEST(TestFolder, GoesWhenTheCasePassesAndStaysWhenAskedOrLeftByAnException)
{
    QString path;
    {
        TestFolder folder;
        ASSERT_TRUE(folder.isValid());
        path = folder.path();
    }
    EXPECT_FALSE(QFileInfo::exists(path));

    try {
        TestFolder folder;
        path = folder.path();
        throw std::runtime_error("a helper gave up");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(QFileInfo(path).isDir());
    QDir(path).removeRecursively();

    qputenv("OST_KEEP_TEST_DIRS", "1");
    {
        TestFolder folder;
        path = folder.path();
    }
    qunsetenv("OST_KEEP_TEST_DIRS");
    EXPECT_TRUE(QFileInfo(path).isDir());
    QDir(path).removeRecursively();
}
