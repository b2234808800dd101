/*
 * A file-scope TTestEnvironment, built during static initialization, fills in unset environment
 * variables, loads the leak suppressions and creates a private temporary folder. It points the XDG
 * and registry-file variables into that folder, and its destructor keeps the folder when a test
 * failed. The testkit functions read those variables and the folder path back.
 */
#include "tools/testkit/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>

// Sanitizer builds: the leak suppressions of cmake/lsan.supp, which CTest
// names in LSAN_OPTIONS, for a run without it. The leak check runs after the
// static objects are gone, so the text is kept in a plain pointer.
namespace {
// Stays empty until the constructor reads lsan.supp. The strdup copy is never freed, so it
// outlives the static objects.
const char* gLeakSuppressions = "";
}
// extern "C" keeps the name unmangled, so the sanitizer runtime finds this hook.
extern "C" const char* __lsan_default_suppressions()
{
    return gLeakSuppressions;
}

namespace {

QString DerivedBinDir()
{
    // Follows /proc/self/exe through symlinks. For example, /build/tests/foo gives /build/bin when
    // that folder exists, and /build/tests otherwise.
    const QFileInfo program(QStringLiteral("/proc/self/exe"));
    const QDir folder = QFileInfo(program.canonicalFilePath()).absoluteDir();
    if (folder.dirName() == QLatin1String("tests") && QFileInfo(folder.filePath(QStringLiteral("../bin"))).isDir())
        return QDir::cleanPath(folder.filePath(QStringLiteral("../bin")));
    return folder.absolutePath();
}

void SetWhenUnset(const char* AName, const QString& AValue)
{
    // An empty value counts as unset and is replaced too.
    if (qEnvironmentVariableIsEmpty(AName))
        qputenv(AName, QFile::encodeName(AValue));
}

class TTestEnvironment {
public:
    // The template carries the program name, for example "ost-test-foo_test-XXXXXX", and
    // QTemporaryDir replaces the X's.
    TTestEnvironment()
        : FDir(QDir::tempPath() + QStringLiteral("/ost-test-") +
               QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(QLatin1Char('/'), -1) +
               QStringLiteral("-XXXXXX"))
    {
        // Constructed first, so that it is still there when this object goes.
        ::testing::UnitTest::GetInstance();
        SetWhenUnset("OST_BIN_DIR", DerivedBinDir());
        SetWhenUnset("OST_SOURCE_DIR", QStringLiteral(OST_SOURCE_DIR_DEFAULT));
        SetWhenUnset("QT_QPA_PLATFORM", QStringLiteral("offscreen"));
        // SourceDir reads OST_SOURCE_DIR, so this must follow the line that sets it.
        const QString suppressions = testkit::SourceDir() + QStringLiteral("/cmake/lsan.supp");
        SetWhenUnset("LSAN_OPTIONS", QStringLiteral("suppressions=%1:print_suppressions=0").arg(suppressions));
        QFile supp(suppressions);
        if (supp.open(QIODevice::ReadOnly))
            gLeakSuppressions = strdup(supp.readAll().constData());
        if (!FDir.isValid()) {
            std::fprintf(stderr, "test environment: cannot create a temporary folder: %s\n",
                         qPrintable(FDir.errorString()));
            // Aborting here keeps any test from running with the user's own XDG folders.
            std::abort();
        }
        const QString runtime = FDir.filePath(QStringLiteral("runtime"));
        QDir().mkpath(runtime);
        // Owner-only access, as XDG_RUNTIME_DIR requires.
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // These four variables are always set, replacing any inherited value.
        qputenv("XDG_DATA_HOME", QFile::encodeName(FDir.filePath(QStringLiteral("data"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(FDir.filePath(QStringLiteral("config"))));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        qputenv("OST_HKLM_FILE", QFile::encodeName(FDir.filePath(QStringLiteral("system/HKLM.sqlite3"))));
    }

    ~TTestEnvironment()
    {
        // Failed reads the gtest singleton that was constructed before this object, so it still
        // exists here.
        if (testkit::KeepTestDirs() || ::testing::UnitTest::GetInstance()->Failed()) {
            FDir.setAutoRemove(false);
            std::fprintf(stderr, "Settings and logs of this run kept in %s\n", qPrintable(FDir.path()));
        }
    }

    QString Path() const { return FDir.path(); }

private:
    QTemporaryDir FDir;
};

const TTestEnvironment gEnvironment;

} // namespace

namespace testkit {

QString BinDir()
{
    return qEnvironmentVariable("OST_BIN_DIR");
}

QString SourceDir()
{
    return qEnvironmentVariable("OST_SOURCE_DIR");
}

bool KeepTestDirs()
{
    return qEnvironmentVariable("OST_KEEP_TEST_DIRS") == QLatin1String("1");
}

QString PrivateFolder()
{
    return gEnvironment.Path();
}

} // namespace testkit
