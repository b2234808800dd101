/*
 * Completes or rolls back a journaled commit, then tidies leftover transaction files in the folder
 * tree. TRecovery carries out each step and gathers failures into Ok, logging each one instead of
 * throwing. FinishInterruptedTransaction replays the journal forward or backward, flushes the
 * touched folders, and removes the journal only when every step worked. RecoverInterruptedUpdate
 * runs it first and walks the tree only after it succeeds.
 */
#include "client/updater/engine/UpdateRecovery.h"

#include "client/updater/engine/EngineErrors.h"
#include "client/updater/engine/FileOps.h"
#include "client/updater/engine/SessionEnd.h"
#include "client/updater/engine/UpdateJournal.h"
#include "client/updater/engine/UpdaterTransaction.h"
#include "client/updater/engine/WirePath.h"
#include "common/Log.h"
#include "platform/Exceptions.h"

#include <QFile>
#include <QFileInfo>

#include <dirent.h>
#include <functional>

namespace {

// Below this depth no installation keeps files.
constexpr int MaxDepth = 32;

class TRecovery {
public:
    // Stays false after the first failed step, and the journal is kept while it is false.
    bool Ok = true;

    void Move(const QString& AFrom, const QString& ATo)
    {
        if (FileOps().Rename(AFrom, ATo))
            return;
        Ok = false;
        WriteLog(QStringLiteral("Cannot rename \"%1\" to \"%2\": %3").arg(AFrom, ATo, SystemErrorText(errno)));
    }
    void Delete(const QString& AFileName)
    {
        try {
            // Deletion failures arrive as exceptions; catching them lets the remaining steps still
            // run.
            DeleteUpdateFile(AFileName);
        } catch (const Exception& e) {
            Ok = false;
            LogException(e);
        }
    }
    // The target is set aside as the commit does it.
    void SetAside(const QString& ATarget)
    {
        // An older ".~del" is removed first so the rename can take its place.
        if (EntryKind(ATarget + DelSuffix) != TEntryKind::None)
            Delete(ATarget + DelSuffix);
        Move(ATarget, ATarget + DelSuffix);
    }
    void Forward(const TJournalEntry& AEntry)
    {
        const QString& t = AEntry.Target;
        const TEntryKind target = EntryKind(t);
        if (!AEntry.Copy) {
            // A delete entry only sets the target aside; the ".~del" is removed later, once every
            // entry has succeeded and the folders are flushed.
            if (target != TEntryKind::None && target != TEntryKind::Folder)
                SetAside(t);
            return;
        }
        // A ".~new" file means this entry was not yet committed. When neither ".~new" nor a
        // restorable ".~del" is there, the entry was already done and is left alone.
        if (EntryKind(t + NewSuffix) == TEntryKind::File) {
            if (target != TEntryKind::None && target != TEntryKind::Folder)
                SetAside(t);
            Move(t + NewSuffix, t);
        } else if (target == TEntryKind::None && EntryKind(t + DelSuffix) == TEntryKind::File) {
            // The new file has gone: the old one is better than none.
            Move(t + DelSuffix, t);
        }
    }
    void Backward(const TJournalEntry& AEntry)
    {
        const QString& t = AEntry.Target;
        // The target is the new content when a ".~del" holds the old one or no target existed
        // before. It goes back to ".~new" for reuse. With HadTarget set and no ".~del", the target
        // is still the old file and stays.
        if (AEntry.Copy && EntryKind(t + NewSuffix) == TEntryKind::None && EntryKind(t) == TEntryKind::File &&
            (EntryKind(t + DelSuffix) != TEntryKind::None || !AEntry.HadTarget))
            Move(t, t + NewSuffix);
        // Puts the old file back. For example, after HadTarget 1 and both renames, the target
        // returns to ".~new" and the ".~del" to the target.
        if (EntryKind(t) == TEntryKind::None && EntryKind(t + DelSuffix) != TEntryKind::None)
            Move(t + DelSuffix, t);
    }
    void FlushFolders(const TJournal& AJournal)
    {
        QStringList done;
        for (const TJournalEntry& e : AJournal.Entries) {
            const QString folder = QFileInfo(e.Target).path();
            // Each parent folder is flushed once, however many entries it holds.
            if (done.contains(folder))
                continue;
            done.append(folder);
            if (!FileOps().SyncFolder(folder)) {
                Ok = false;
                WriteLog(QStringLiteral("Cannot flush \"%1\" to disk: %2").arg(folder, SystemErrorText(errno)));
            }
        }
    }
};

// Calls AFound for every entry of the tree below AFolder, links not followed.
void Walk(const QString& AFolder, int ADepth, const std::function<void(const QString&)>& AFound)
{
    // Deeper folders are silently not visited.
    if (ADepth > MaxDepth)
        return;
    DIR* dir = ::opendir(QFile::encodeName(AFolder).constData());
    // A folder that cannot be opened is skipped without counting as a failure.
    if (!dir)
        return;
    QStringList folders;
    while (dirent* e = ::readdir(dir)) {
        const char* n = e->d_name;
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)))
            continue;
        const QString path = JoinLocalPath(AFolder, QFile::decodeName(n));
        // Links and other non-folders go to AFound, so links are not followed. When the type is
        // unknown, EntryKind decides.
        if (e->d_type == DT_DIR || (e->d_type == DT_UNKNOWN && EntryKind(path) == TEntryKind::Folder))
            folders.append(path);
        else
            AFound(path);
    }
    ::closedir(dir);
    // Subfolders are visited after closedir, so only one directory stream is open at a time.
    for (const QString& folder : folders)
        Walk(folder, ADepth + 1, AFound);
}

} // namespace

bool FinishInterruptedTransaction(const QString& AFolder)
{
    TSessionEndDeferral deferral;
    // A journal that never got its name describes nothing.
    if (EntryKind(JournalTempPath(AFolder)) != TEntryKind::None)
        FileOps().Remove(JournalTempPath(AFolder));
    TJournal journal;
    switch (ReadJournal(AFolder, journal)) {
    case TJournalState::Missing:
        return true;
    case TJournalState::Damaged:
        WriteLog(QStringLiteral("Damaged update journal \"%1\" removed").arg(JournalPath(AFolder)));
        // A damaged journal is removed and no file is moved for it.
        FileOps().Remove(JournalPath(AFolder));
        return true;
    case TJournalState::Read:
        break;
    }
    const bool forward = journal.Phase == TJournalPhase::Commit;
    WriteLog(forward ? QStringLiteral("Completing the interrupted update of ") + AFolder
                     : QStringLiteral("Rolling back the interrupted update of ") + AFolder);
    TRecovery r;
    for (const TJournalEntry& e : journal.Entries)
        forward ? r.Forward(e) : r.Backward(e);
    r.FlushFolders(journal);
    // Old files are deleted only after a forward pass that fully worked and was flushed, so an
    // interruption before this point still finds them.
    if (forward && r.Ok)
        for (const TJournalEntry& e : journal.Entries)
            if (EntryKind(e.Target + DelSuffix) != TEntryKind::None)
                r.Delete(e.Target + DelSuffix);
    if (!r.Ok) {
        WriteLog(QStringLiteral("The interrupted update of %1 could not be finished").arg(AFolder));
        // The journal stays, so the next start tries again.
        return false;
    }
    FileOps().Remove(JournalPath(AFolder));
    return true;
}

bool RecoverInterruptedUpdate(const QString& AFolder)
{
    // While a journal is left, the ".~del" files belong to it, so the tree is not touched.
    if (!FinishInterruptedTransaction(AFolder))
        return false;
    TSessionEndDeferral deferral;
    TRecovery r;
    Walk(AFolder, 0, [&](const QString& APath) {
        // A file that was still being written is worth nothing.
        if (APath.endsWith(PartSuffix)) {
            r.Delete(APath);
            return;
        }
        if (!APath.endsWith(DelSuffix))
            return;
        const QString target = APath.left(APath.size() - DelSuffix.size());
        // A ".~del" whose file is missing is restored; otherwise it is deleted. ".~new" files are
        // never touched.
        if (EntryKind(target) == TEntryKind::None && EntryKind(APath) == TEntryKind::File) {
            WriteLog(QStringLiteral("Restored \"%1\" set aside by an interrupted update").arg(target));
            r.Move(APath, target);
        } else {
            r.Delete(APath);
        }
    });
    return r.Ok;
}
