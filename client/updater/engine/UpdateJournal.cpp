#include "client/updater/engine/UpdateJournal.h"

#include "client/updater/engine/FileOps.h"
#include "client/updater/engine/UpdaterTransaction.h"
#include "client/updater/engine/WirePath.h"

#include <QDir>
#include <QFile>

// The format, one item per line, names percent-encoded (a file name may hold
// blanks or line breaks) and relative to the folder:
//   ostrel-updater-journal 1
//   phase commit|rollback
//   copy|delete 0|1 <name>
//   end
// A journal without its last line is damaged; the rename makes that
// impossible short of a broken disk.

namespace {

const QByteArray Header = "ostrel-updater-journal 1";

QString FolderPrefix(const QString& AFolder)
{
    const QString folder = QDir::cleanPath(AFolder);
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

} // namespace

bool IsTransactionFileName(const QString& AName)
{
    // Each suffix is ".~" and three or four letters: most names are out at once.
    const qsizetype n = AName.size();
    const auto marked = [&](qsizetype AAt) {
        return n >= AAt && AName[n - AAt] == QLatin1Char('.') && AName[n - AAt + 1] == QLatin1Char('~');
    };
    if (!marked(5) && !marked(6))
        return false;
    for (const QString& suffix : {NewSuffix, DelSuffix, JournalSuffix, PartSuffix})
        if (AName.endsWith(suffix, Qt::CaseInsensitive))
            return true;
    return false;
}

QString JournalPath(const QString& AFolder)
{
    return JoinLocalPath(AFolder, JournalFileName);
}

QString JournalTempPath(const QString& AFolder)
{
    return JournalPath(AFolder) + PartSuffix;
}

bool WriteJournal(const QString& AFolder, const TJournal& AJournal)
{
    const QString prefix = FolderPrefix(AFolder);
    QByteArray text = Header + '\n';
    text += AJournal.Phase == TJournalPhase::Commit ? "phase commit\n" : "phase rollback\n";
    for (const TJournalEntry& e : AJournal.Entries) {
        const QString target = QDir::cleanPath(e.Target);
        const QString name = target.startsWith(prefix) ? target.mid(prefix.size()) : target;
        text += (e.Copy ? "copy " : "delete ") + QByteArray(e.HadTarget ? "1 " : "0 ") +
                QFile::encodeName(name).toPercentEncoding("/") + '\n';
    }
    text += "end\n";
    TNewFile file(JournalPath(AFolder));
    return file.Create(0644) && file.Write(text.constData(), text.size()) && FileOps().SyncFile(file.PartName()) &&
           file.Finish() && FileOps().SyncFolder(AFolder);
}

TJournalState ReadJournal(const QString& AFolder, TJournal& AJournal)
{
    AJournal = TJournal();
    const QString path = JournalPath(AFolder);
    if (EntryKind(path) == TEntryKind::None)
        return TJournalState::Missing;
    QFile file(path);
    if (EntryKind(path) != TEntryKind::File || !file.open(QIODevice::ReadOnly))
        return TJournalState::Damaged;
    const QList<QByteArray> lines = file.readAll().split('\n');
    // Header, phase, entries, "end" and the empty piece behind the last line break.
    if (lines.size() < 4 || lines[0] != Header || lines[lines.size() - 2] != "end" || !lines.last().isEmpty())
        return TJournalState::Damaged;
    if (lines[1] == "phase rollback")
        AJournal.Phase = TJournalPhase::Rollback;
    else if (lines[1] != "phase commit")
        return TJournalState::Damaged;
    const QString prefix = FolderPrefix(AFolder);
    for (qsizetype i = 2; i < lines.size() - 2; ++i) {
        const QList<QByteArray> parts = lines[i].split(' ');
        if (parts.size() != 3 || (parts[0] != "copy" && parts[0] != "delete") || (parts[1] != "0" && parts[1] != "1") ||
            parts[2].isEmpty())
            return TJournalState::Damaged;
        TJournalEntry e;
        e.Copy = parts[0] == "copy";
        e.HadTarget = parts[1] == "1";
        const QString name = QFile::decodeName(QByteArray::fromPercentEncoding(parts[2]));
        e.Target = name.startsWith(QLatin1Char('/')) ? name : prefix + name;
        AJournal.Entries.append(e);
    }
    return TJournalState::Read;
}
