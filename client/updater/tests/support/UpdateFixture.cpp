/*
 * Builds the test world for the share updater: helpers that write files with a chosen time and
 * mode, read them back and snapshot a folder; a file-operations subclass whose hooks fail or
 * observe renames, copies and mode changes; and TUpdateFixture, which fills a share and an
 * installation with equal, differing, new and local-only files. While building, the constructor
 * sorts local paths into ExpectCopied, ExpectDeleted and ExpectKept, and CheckUpdated later
 * compares the installation against these lists and the share. Exe ends with a slash and Share
 * does not, so paths are formed as Exe + rel and Share + "/" + rel.
 */
#include "UpdateFixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

// Sets access and modification time alike; flags 0 follows a symbolic link, and failures are
// ignored.
void SetTestMTime(const QString& APath, int64_t AMTime, long ANanoseconds)
{
    const struct timespec times[2] = {{AMTime, ANanoseconds}, {AMTime, ANanoseconds}};
    ::utimensat(AT_FDCWD, QFile::encodeName(APath).constData(), times, 0);
}

// Mode 0644 comes first so that a file made read-only by an earlier call can be opened again; on a
// missing file that chmod just fails. An AMTime of 0 keeps the write's own time.
void WriteTestFile(const QString& APath, const QByteArray& AContent, int64_t AMTime, bool AReadOnly)
{
    QDir().mkpath(QFileInfo(APath).path());
    ::chmod(QFile::encodeName(APath).constData(), 0644);
    QFile f(APath);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(APath));
    f.write(AContent);
    f.close();
    if (AMTime)
        SetTestMTime(APath, AMTime);
    if (AReadOnly)
        ::chmod(QFile::encodeName(APath).constData(), 0444);
}

QByteArray ReadTestFile(const QString& APath)
{
    QFile f(APath);
    // A missing or unreadable file reads as "<missing>", so two missing files compare equal.
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return f.readAll();
}

QMap<QString, TFileState> SnapshotFolder(const QString& ARoot)
{
    QMap<QString, TFileState> files;
    // Hidden and System add dot files and dangling links; Files leaves out folders, so an empty
    // folder never shows.
    QDirIterator it(ARoot, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    const QDir root(ARoot);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st;
        ::stat(QFile::encodeName(path).constData(), &st);
        // Keys are relative to ARoot with "/" separators; the time is in nanoseconds, 1600000000 s
        // and 5 ns giving 1600000000000000005, and the mode keeps only the 07777 bits.
        files.insert(root.relativeFilePath(path),
                     {ReadTestFile(path), int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                      unsigned(st.st_mode & 07777)});
    }
    return files;
}

bool TFailingFileOps::Rename(const QString& AFrom, const QString& ATo)
{
    // A hook returning true fails the rename with EACCES, which the engine reports as "Permission
    // denied".
    if (FailRename && FailRename(AFrom, ATo)) {
        errno = EACCES;
        return false;
    }
    return TFileOps::Rename(AFrom, ATo);
}

void TFailingFileOps::BeforeChange(const char* AOperation, const QString& APath)
{
    const QString op = QString::fromLatin1(AOperation);
    // Logs the operation name, followed by the path when there is one, before OnChange runs.
    Changes.append(APath.isEmpty() ? op : op + QLatin1Char(' ') + APath);
    if (OnChange)
        OnChange(op, APath);
}

// Logs the request and reports success without syncing anything.
bool TFailingFileOps::SyncFile(const QString& AFileName)
{
    BeforeChange("sync", AFileName);
    return true;
}

bool TFailingFileOps::SyncFolder(const QString& AFolder)
{
    BeforeChange("sync folder", AFolder);
    return true;
}

bool TFailingFileOps::SyncFileSystem(const QString& APath)
{
    BeforeChange("sync file system", APath);
    return true;
}

bool TFailingFileOps::ClearReadOnly(const QString& AFileName)
{
    // Fails with EACCES when the hook asks, otherwise clears the flag through the base class.
    if (FailClearReadOnly && FailClearReadOnly(AFileName)) {
        errno = EACCES;
        return false;
    }
    return TFileOps::ClearReadOnly(AFileName);
}

bool TFailingFileOps::Copy(const QString& ASource, const QString& ATarget)
{
    // BeforeCopy runs before the failure check, so a copy that fails is counted too.
    if (BeforeCopy)
        BeforeCopy(ASource);
    if (FailCopy && FailCopy(ASource, ATarget)) {
        errno = ENOSPC;
        return false;
    }
    return TFileOps::Copy(ASource, ATarget);
}

QString TUpdateFixture::ResData()
{
    // CLIENT takes four masks, among them Lib\*\*.dat for files one folder below Lib; DOCS, with
    // REQUIRED "0", holds files the tests expect to stay.
    return QStringLiteral(
        "<RESOURCELIST CAPTION=\"test\"><RESOURCE>"
        "<RESOURCE NAME=\"CLIENT\" CAPTION=\"Client\" REQUIRED=\"1\"><ITEM>"
        "<ITEM PATH=\"CORVANE\"/><ITEM PATH=\"*.OCX\"/><ITEM PATH=\"Reports\\*.frx\"/><ITEM PATH=\"Lib\\*\\*.dat\"/>"
        "</ITEM></RESOURCE>"
        "<RESOURCE NAME=\"UPDATER\" CAPTION=\"Updater\" REQUIRED=\"1\"><ITEM>"
        "<ITEM PATH=\"UPDATER\"/><ITEM PATH=\"hostbridge.so\"/></ITEM></RESOURCE>"
        "<RESOURCE NAME=\"DOCS\" CAPTION=\"Docs\" REQUIRED=\"0\"><ITEM><ITEM PATH=\"Docs\\*.txt\"/></ITEM></RESOURCE>"
        "</RESOURCE></RESOURCELIST>");
}

TUpdateFixture::TUpdateFixture()
{
    Exe = Dir.path() + QStringLiteral("/client/");
    Share = Dir.path() + QStringLiteral("/share");
    const int64_t oldTime = 1600000000; // 2020-09-13
    const int64_t newTime = 1700000000; // 2023-11-14
    // Equal content and time on both sides, so the file needs no update.
    auto both = [&](const QString& rel, const QByteArray& data, int64_t t, bool ro = false) {
        WriteTestFile(Share + QLatin1Char('/') + rel, data, t);
        WriteTestFile(Exe + rel, data, t, ro);
    };
    // The share gets new content at newTime, and the local spelling, which may differ in case, is
    // recorded as to be copied.
    auto differ = [&](const QString& shareRel, const QString& localRel, const QByteArray& shareData,
                      const QByteArray& localData, int64_t localTime, bool ro = false) {
        WriteTestFile(Share + QLatin1Char('/') + shareRel, shareData, newTime);
        WriteTestFile(Exe + localRel, localData, localTime, ro);
        ExpectCopied.append(localRel);
    };

    // Top level: the programs and the component libraries.
    both(QStringLiteral("hostbridge.so"), "bridge v1", oldTime);
    differ(QStringLiteral("CORVANE"), QStringLiteral("CORVANE"), "client v2 with more", "client v1", oldTime);
    both(QStringLiteral("UPDATER"), "updater", oldTime);
    for (int i = 0; i < 120; ++i) {
        const QString name = QStringLiteral("Comp%1.ocx").arg(i, 3, 10, QLatin1Char('0'));
        const QByteArray v2 = "component " + QByteArray::number(i) + " v2";
        // Six kinds of component in turn; for i = 3 the share holds "component 3 v2" and the
        // installation "component 3 v9", same size and time, which is expected to stay.
        switch (i % 6) {
        case 0:
            both(name, v2, oldTime);
            break; // equal
        case 1:
            differ(name, name, v2, "component v1", oldTime);
            break; // other size
        case 2:
            // Replacing '2' by '1' keeps the length, "component 2 v2" becoming "component 1 v1",
            // so only the time differs.
            differ(name, name, v2, QByteArray(v2).replace('2', '1'), oldTime);
            break; // same size, other time
        case 3:    // same size and time, other content: not copied
            WriteTestFile(Share + QLatin1Char('/') + name, v2, oldTime);
            WriteTestFile(Exe + name, QByteArray(v2).replace('2', '9'), oldTime);
            ExpectKept.append(name);
            break;
        case 4:
            differ(name, name, v2, "old", oldTime, true);
            break; // read-only local
        case 5:    // only in the share
            WriteTestFile(Share + QLatin1Char('/') + name, v2, newTime);
            ExpectCopied.append(name);
            break;
        }
    }
    // Upper-case names on the share that exist locally in lower case: one file.
    for (int i = 0; i < 10; ++i) {
        const QString local = QStringLiteral("mixed%1.ocx").arg(i);
        differ(local.toUpper(), local, "MIXED NEW " + QByteArray::number(i), "mixed old", oldTime);
    }
    // Only local: deleted (one read-only).
    for (int i = 0; i < 15; ++i) {
        const QString name = QStringLiteral("Gone%1.OCX").arg(i);
        WriteTestFile(Exe + name, "gone", oldTime, i == 0);
        ExpectDeleted.append(name);
    }
    // Reports: "Reports" on the share, "reports" locally.
    for (int i = 0; i < 60; ++i) {
        const QString name = QStringLiteral("list%1.frx").arg(i);
        // Every third report differs and its share copy sits under Reports; the others are equal
        // and sit under reports on both sides, so the share holds both spellings.
        if (i % 3 == 0)
            differ(QStringLiteral("Reports/") + name, QStringLiteral("reports/") + name, "report v2", "report",
                   oldTime);
        else
            both(QStringLiteral("reports/") + name, "report", oldTime);
    }
    WriteTestFile(Share + QStringLiteral("/Reports/keep.txt"), "not a report", newTime); // not matched
    // Lib: two levels, new subfolders on the share.
    for (char sub = 'a'; sub <= 'f'; ++sub) {
        for (int i = 0; i < 30; ++i) {
            const QString rel = QStringLiteral("Lib/%1/data%2.dat").arg(QLatin1Char(sub)).arg(i);
            // Lib/f exists only on the share; in a to e, data0, data10 and data20 differ, and
            // Lib/a/data29 is local only.
            if (sub == 'f') { // a folder only the share has
                WriteTestFile(Share + QLatin1Char('/') + rel, "new lib " + QByteArray::number(i), newTime);
                ExpectCopied.append(rel);
            } else if (i % 10 == 0)
                differ(rel, rel, "lib v2 " + QByteArray::number(i), "lib v1", oldTime);
            else if (i == 29 && sub == 'a') {
                WriteTestFile(Exe + rel, "local only", oldTime);
                ExpectDeleted.append(rel);
            } else
                both(rel, "lib " + QByteArray::number(i), oldTime);
        }
    }
    // Documentation belongs to a resource that is not updated.
    for (int i = 0; i < 20; ++i) {
        const QString rel = QStringLiteral("Docs/read%1.txt").arg(i);
        WriteTestFile(Share + QLatin1Char('/') + rel, "new doc", newTime);
        WriteTestFile(Exe + rel, "old doc text", oldTime);
        ExpectKept.append(rel);
    }
    WriteTestFile(Exe + QStringLiteral("Docs/local.txt"), "only local", oldTime);
    ExpectKept.append(QStringLiteral("Docs/local.txt"));
    // A hidden file matched by "*.OCX".
    differ(QStringLiteral(".hidden.ocx"), QStringLiteral(".hidden.ocx"), "hidden v2", "hidden", oldTime);
}

QString TUpdateFixture::CheckUpdated() const
{
    QStringList problems;
    for (const QString& rel : ExpectCopied) {
        // The share's spelling of the same path.
        QString shareRel = rel;
        // The local spelling is tried first; otherwise "reports/" becomes "Reports/", mid(8)
        // dropping its eight characters, and any other name goes to upper case, as mixed0.ocx to
        // MIXED0.OCX.
        if (!QFileInfo::exists(Share + QLatin1Char('/') + shareRel)) {
            if (rel.startsWith(QLatin1String("reports/")))
                shareRel = QStringLiteral("Reports/") + rel.mid(8);
            else
                shareRel = rel.toUpper();
        }
        const QString sharePath = Share + QLatin1Char('/') + shareRel;
        if (ReadTestFile(Exe + rel) != ReadTestFile(sharePath))
            problems << QStringLiteral("not copied: ") + rel;
        // lastModified compares QDateTime values at millisecond precision.
        if (QFileInfo(Exe + rel).lastModified() != QFileInfo(sharePath).lastModified())
            problems << QStringLiteral("time not kept: ") + rel;
    }
    for (const QString& rel : ExpectDeleted)
        if (QFileInfo::exists(Exe + rel))
            problems << QStringLiteral("not deleted: ") + rel;
    // A kept file counts as touched when its content has become equal to the share's.
    for (const QString& rel : ExpectKept)
        if (ReadTestFile(Exe + rel) == ReadTestFile(Share + QLatin1Char('/') + rel))
            problems << QStringLiteral("touched: ") + rel;
    const auto files = SnapshotFolder(Exe);
    for (auto it = files.begin(); it != files.end(); ++it)
        if (it.key().endsWith(QLatin1String(".~new")) || it.key().endsWith(QLatin1String(".~del")))
            problems << QStringLiteral("left over: ") + it.key();
    // No second spelling of a file that differs only in case.
    if (QFileInfo::exists(Exe + QStringLiteral("Reports")))
        problems << QStringLiteral("second Reports folder");
    if (QFileInfo::exists(Exe + QStringLiteral("MIXED0.OCX")))
        problems << QStringLiteral("second spelling of mixed0.ocx");
    return problems.join(QLatin1Char('\n'));
}
