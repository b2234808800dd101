/*
 * Builds and drives one end-to-end case inside a private test folder. The constructor makes the
 * folders and a 40-file reference that holds the client program; StartServer then serves that
 * reference, and MakeInstallation copies it next to the updater and writes Tav2Clnt.ini.
 * MakeInstallation needs a started server unless it is given a URL. Environment points the XDG
 * folders, TMPDIR and HOME into the test folder and sets the offscreen platform and the record
 * paths; StartUpdater uses it, while RunProgram takes whatever environment its caller passes. The
 * readers then collect what a run left: the UI and client records, the log, and digest snapshots
 * of a folder.
 */
#include "client/updater/tests/e2e/support/UpdaterRun.h"

#include "tools/testkit/ReferenceFolder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

QString BinDir()
{
    // The folder of the built programs comes from OST_BIN_DIR.
    return qEnvironmentVariable("OST_BIN_DIR");
}

void CopyTree(const QString& AFrom, const QString& ATo)
{
    // Copies files only, hidden ones included, so an empty source folder is not reproduced; the
    // relative path keeps the layout.
    QDirIterator it(AFrom, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = ATo + QLatin1Char('/') + QDir(AFrom).relativeFilePath(file);
        QDir().mkpath(QFileInfo(target).absolutePath());
        // QFile::copy does not overwrite an existing file, so the target is removed first, which
        // lets a later copy replace an earlier one.
        QFile::remove(target);
        if (!QFile::copy(file, target))
            throw std::runtime_error("cannot copy " + file.toStdString());
    }
}

void CopyProgram(const QString& AName, const QString& AFolder)
{
    const QString target = AFolder + QLatin1Char('/') + AName;
    QFile::remove(target);
    if (!QFile::copy(BinDir() + QLatin1Char('/') + AName, target))
        throw std::runtime_error("cannot copy program " + AName.toStdString());
}

QStringList ReadLines(const QString& APath)
{
    QFile file(APath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // SkipEmptyParts drops the empty piece after a final newline, so each record counts once; a
    // missing file gives an empty list.
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

UpdaterRun::UpdaterRun()
{
    for (const char* d : {"ref", "inst", "data", "config", "runtime", "tmp", "home"})
        QDir().mkpath(Path(QString::fromLatin1(d)));
    // Owner-only rights on the runtime folder, as the XDG base directory rules ask of
    // XDG_RUNTIME_DIR.
    QFile::setPermissions(Path(QStringLiteral("runtime")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ReferenceFolderOptions options;
    options.files = 40;
    MakeReferenceFolder(Ref(), options);
    // The reference holds the real client program, so the started client runs.
    CopyProgram(QStringLiteral("Corvane"), Ref());
}

void UpdaterRun::StartServer(const QString& AScenarioJson)
{
    AppServerOptions options;
    options.root = Ref();
    if (!AScenarioJson.isEmpty()) {
        options.scenario = Path(QStringLiteral("scenario.json"));
        WriteFile(options.scenario, AScenarioJson.toUtf8());
    }
    // The previous server object is destroyed before the new one is constructed.
    FServer.reset();
    FServer = std::make_unique<AppServerProcess>(options);
}

void UpdaterRun::MakeInstallation(const QString& AUrl)
{
    CopyTree(Ref(), Inst());
    CopyProgram(QStringLiteral("updater"), Inst());
    // An empty AUrl takes the running server's URL, so StartServer must have been called first in
    // that case.
    WriteIni(AUrl.isEmpty() ? FServer->Url() : AUrl);
}

void UpdaterRun::WriteIni(const QString& AUrl)
{
    WriteFile(Inst() + QStringLiteral("/Tav2Clnt.ini"),
              QStringLiteral("[SERVER]\r\nServerMode=HTTP\r\n[HTTP]\r\nURL=%1\r\n").arg(AUrl).toUtf8());
}

QProcessEnvironment UpdaterRun::Environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), Path(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), Path(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), Path(QStringLiteral("runtime")));
    env.insert(QStringLiteral("TMPDIR"), Path(QStringLiteral("tmp")));
    env.insert(QStringLiteral("HOME"), Path(QStringLiteral("home")));
    // The offscreen platform lets a normal run show its windows without a display, and the two
    // record variables name the files that UiRecord and CorvaneStarts read back.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("OST_UPDATER_UNATTENDED"), Path(QStringLiteral("ui.record")));
    env.insert(QStringLiteral("CORVANE_RECORD"), Path(QStringLiteral("corvane.record")));
    return env;
}

std::unique_ptr<QProcess> UpdaterRun::StartUpdater(const QStringList& AArguments)
{
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(Environment());
    // Forwarded channels send the updater's output to the test's own output, so nothing of it is
    // captured here.
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->start(Inst() + QStringLiteral("/updater"), AArguments);
    if (!process->waitForStarted())
        throw std::runtime_error("updater did not start");
    return process;
}

int UpdaterRun::RunUpdater(const QStringList& AArguments)
{
    auto process = StartUpdater(AArguments);
    if (!process->waitForFinished(120000))
        throw std::runtime_error("updater did not end");
    // A crash gives -1 rather than an exit code.
    return process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
}

QStringList UpdaterRun::UiRecord() const
{
    return ReadLines(Path(QStringLiteral("ui.record")));
}

QStringList UpdaterRun::CorvaneStarts(int AExpected, int ATimeoutMs) const
{
    // Corvane runs detached: give it time to write its line.
    QElapsedTimer timer;
    timer.start();
    QStringList lines = ReadLines(Path(QStringLiteral("corvane.record")));
    // Rereads every 20 ms until AExpected lines exist or ATimeoutMs has passed, then returns
    // whatever is there, so the caller checks the count; with AExpected 1 and 500 ms and no start,
    // an empty list comes back after about 500 ms.
    while (lines.size() < AExpected && timer.elapsed() < ATimeoutMs) {
        QThread::msleep(20);
        lines = ReadLines(Path(QStringLiteral("corvane.record")));
    }
    return lines;
}

QString UpdaterRun::Log() const
{
    QString text;
    // Every *.log file below data is joined in walk order.
    QDirIterator it(Path(QStringLiteral("data")), {QStringLiteral("*.log")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(file.readAll());
    }
    return text;
}

QStringList UpdaterRun::LogLines() const
{
    QStringList lines;
    for (const QString& line : Log().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        lines << line.mid(20);
    return lines;
}

QMap<QString, QByteArray> UpdaterRun::Snapshot(const QString& AFolder)
{
    QMap<QString, QByteArray> result;
    QDirIterator it(AFolder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly))
            result.insert(QDir(AFolder).relativeFilePath(file.fileName()),
                          QCryptographicHash::hash(file.readAll(), QCryptographicHash::Md5));
    }
    return result;
}

QMap<QString, QByteArray> UpdaterRun::Without(QMap<QString, QByteArray> ASnapshot, const QStringList& ASuffixes)
{
    for (auto it = ASnapshot.begin(); it != ASnapshot.end();) {
        const QString& name = it.key();
        const bool drop = std::any_of(ASuffixes.begin(), ASuffixes.end(),
                                      [&name](const QString& ASuffix) { return name.endsWith(ASuffix); });
        // erase returns the following iterator, so the loop moves on by one in either case and
        // skips nothing.
        it = drop ? ASnapshot.erase(it) : std::next(it);
    }
    return ASnapshot;
}

void UpdaterRun::WriteFile(const QString& APath, const QByteArray& AData)
{
    QDir().mkpath(QFileInfo(APath).absolutePath());
    QFile file(APath);
    // Missing parent folders were created above, and a short write throws just like a failed open.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(AData) != AData.size())
        throw std::runtime_error("cannot write " + APath.toStdString());
}

void UpdaterRun::CopyProgram(const QString& AName, const QString& AFolder)
{
    ::CopyProgram(AName, AFolder);
}

QByteArray UpdaterRun::ReadFile(const QString& APath)
{
    QFile file(APath);
    // Two unreadable files compare equal, since both read as "<missing>".
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

TFinished UpdaterRun::RunProgram(const QString& AProgram, const QStringList& AArguments,
                                 const QProcessEnvironment& AEnvironment)
{
    QProcess process;
    process.setProcessEnvironment(AEnvironment);
    process.start(AProgram, AArguments);
    // After 120 s without an end, or after a crash, the result has code -1, no output, and this
    // text as Err.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return {-1, QString(), QStringLiteral("%1 did not end normally").arg(AProgram)};
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}
