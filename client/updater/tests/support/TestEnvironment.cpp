// Every updater test program keeps its log and registry in a temporary
// folder of its own, never in the user's.

#include <QByteArray>
#include <QTemporaryDir>
#include <QtGlobal>

namespace {

struct TTestEnvironment {
    QTemporaryDir Dir;
    TTestEnvironment()
    {
        qputenv("XDG_DATA_HOME", Dir.filePath(QStringLiteral("data")).toUtf8());
        qputenv("XDG_CONFIG_HOME", Dir.filePath(QStringLiteral("config")).toUtf8());
        qputenv("OST_HKLM_FILE", Dir.filePath(QStringLiteral("system/HKLM.sqlite3")).toUtf8());
    }
};

const TTestEnvironment environment;

} // namespace
