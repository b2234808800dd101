#pragma once
// One end-to-end case: a reference folder served by the emulator, an
// installation holding the real updater and Corvane, and private XDG folders
// so that the registry, the log and the locks of the run are its own. The
// folder stays (its path printed) when the case fails.
#include "tools/testkit/AppServerProcess.h"
#include "tools/testkit/TestFolder.h"

#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

// A program's end: its exit code (-1 when it did not end normally) and what
// it wrote.
struct TFinished {
    int Code = -1;
    QString Out;
    QString Err;
};

class UpdaterRun {
public:
    UpdaterRun();

    QString Path(const QString& ARelative) const { return FDir.filePath(ARelative); }
    QString Ref() const { return Path(QStringLiteral("ref")); }
    QString Inst() const { return Path(QStringLiteral("inst")); }

    // Starts the emulator over the reference folder (with a scenario text).
    void StartServer(const QString& AScenarioJson = QString());
    AppServerProcess& Server() { return *FServer; }
    // Copies the reference into the installation and writes Tav2Clnt.ini
    // pointing at AUrl (the emulator's when empty).
    void MakeInstallation(const QString& AUrl = QString());
    void WriteIni(const QString& AUrl);

    // The environment of every program of this case.
    QProcessEnvironment Environment() const;
    // Runs the installation's updater to its end; the exit code.
    int RunUpdater(const QStringList& AArguments);
    // Starts it without waiting.
    std::unique_ptr<QProcess> StartUpdater(const QStringList& AArguments);

    QStringList UiRecord() const; // message boxes and the settings window
    QStringList CorvaneStarts(int AExpected, int ATimeoutMs = 10000) const;
    QString Log() const;
    // The log's lines without their "dd.mm.yyyy hh:mm:ss " start.
    QStringList LogLines() const;
    // Relative paths of the files below a folder with a content digest each.
    static QMap<QString, QByteArray> Snapshot(const QString& AFolder);
    // The snapshot without the files whose names end in one of ASuffixes:
    // downloads a failed or ended run leaves beside their files for reuse.
    static QMap<QString, QByteArray> Without(QMap<QString, QByteArray> ASnapshot,
                                             const QStringList& ASuffixes = {QStringLiteral(".~new")});
    static void WriteFile(const QString& APath, const QByteArray& AData);
    // The file's content, or "<missing>".
    static QByteArray ReadFile(const QString& APath);
    // Runs a program to its end with AEnvironment, its output captured.
    static TFinished RunProgram(const QString& AProgram, const QStringList& AArguments,
                                const QProcessEnvironment& AEnvironment);
    // Copies a built program (updater, Corvane) into a folder.
    static void CopyProgram(const QString& AName, const QString& AFolder);

private:
    TestFolder FDir;
    std::unique_ptr<AppServerProcess> FServer;
};
