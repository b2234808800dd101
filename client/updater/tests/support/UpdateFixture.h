#pragma once
// Test folders: a client installation and a share that holds a newer copy of
// it, with every kind of difference the share engine has to handle.

#include "client/updater/engine/FileOps.h"
#include "common/tests/QtPrinters.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdint>
#include <functional>
#include <set>

// Writes a file (creating its folders), optionally with a last-write time
// (seconds since 1970) and read-only.
void WriteTestFile(const QString& APath, const QByteArray& AContent, int64_t AMTime = 0, bool AReadOnly = false);
QByteArray ReadTestFile(const QString& APath);
void SetTestMTime(const QString& APath, int64_t AMTime, long ANanoseconds = 0);

// One file of a folder as the tests see it.
struct TFileState {
    QByteArray Content;
    int64_t MTimeNs = 0;
    unsigned Mode = 0;
    bool operator==(const TFileState&) const = default;
};
// Every file below ARoot by its relative "/" path.
QMap<QString, TFileState> SnapshotFolder(const QString& ARoot);

// File operations that fail on demand.
class TFailingFileOps : public TFileOps {
public:
    // Return true to make the operation on that path fail (errno EACCES / ENOSPC).
    std::function<bool(const QString& AFrom, const QString& ATo)> FailRename;
    std::function<bool(const QString& AFileName)> FailClearReadOnly;
    std::function<bool(const QString& ASource, const QString& ATarget)> FailCopy;
    // Called before each copy (a share can vanish here).
    std::function<void(const QString& ASource)> BeforeCopy;
    // Called before every change of the disk.
    std::function<void(const QString& AOperation, const QString& APath)> OnChange;
    QList<int> Sleeps;
    // Every change of the disk so far: "<operation> <path>".
    QStringList Changes;

    bool Rename(const QString& AFrom, const QString& ATo) override;
    bool ClearReadOnly(const QString& AFileName) override;
    bool Copy(const QString& ASource, const QString& ATarget) override;
    void Sleep(int AMilliseconds) override { Sleeps.append(AMilliseconds); }
    // Recorded, not done: flushing the shared disk of a test machine is slow
    // and proves nothing here (the end-to-end runs do it for real).
    bool SyncFile(const QString& AFileName) override;
    bool SyncFolder(const QString& AFolder) override;
    bool SyncFileSystem(const QString& APath) override;

protected:
    void BeforeChange(const char* AOperation, const QString& APath) override;
};

// Installs TFailingFileOps for the life of the object.
struct TFileOpsGuard {
    std::shared_ptr<TFailingFileOps> Ops = std::make_shared<TFailingFileOps>();
    TFileOpsGuard() { SetFileOps(Ops); }
    ~TFileOpsGuard() { SetFileOps(nullptr); }
};

// An installation (Exe) and a share (Share) below one temporary folder.
//
// Resources of ResData(): CLIENT (required): CORVANE, *.OCX, Reports\*.frx,
// Lib\*\*.dat; UPDATER (required): UPDATER, hostbridge.so; DOCS (optional):
// Docs\*.txt.
struct TUpdateFixture {
    QTemporaryDir Dir;
    QString Exe;   // with trailing "/"
    QString Share; // without
    // Relative "/" paths below the installation after an update of CLIENT
    // and UPDATER:
    QStringList ExpectCopied;  // content and time taken from the share
    QStringList ExpectDeleted; // gone
    QStringList ExpectKept;    // untouched although they differ (same size and time, or DOCS)

    TUpdateFixture();
    static QString ResData();
    static QStringList UpdatedResources() { return {QStringLiteral("CLIENT"), QStringLiteral("UPDATER")}; }
    // Checks the installation against the expectations; empty when it holds.
    QString CheckUpdated() const;
};
