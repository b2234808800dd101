#include "client/updater/engine/UpdaterTransaction.h"

#include "client/updater/engine/EngineErrors.h"
#include "client/updater/engine/FileOps.h"
#include "client/updater/engine/EngineTexts.h"
#include "client/updater/engine/SessionEnd.h"
#include "client/updater/engine/UpdateJournal.h"
#include "platform/Exceptions.h"
#include "common/Log.h"
#include "common/Notifier.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <map>
#include <memory>
#include <sys/stat.h>

namespace {

std::unique_ptr<TUpdaterTransaction>& Global()
{
    static std::unique_ptr<TUpdaterTransaction> instance;
    return instance;
}

QString CollapseSeparators(QString APath)
{
    while (APath.contains(QLatin1String("//")))
        APath.replace(QLatin1String("//"), QLatin1String("/"));
    return APath;
}

QString FolderOf(const QString& APath)
{
    return QFileInfo(APath).path();
}

[[noreturn]] void RaiseFlushError(const QString& APath)
{
    const int e = errno;
    EInOutError error(QStringLiteral("Cannot flush \"%1\" to disk: %2").arg(APath, SystemErrorText(e)));
    LogException(error);
    throw error;
}

// A change that no transaction will ever commit is a fault of the caller,
// never something to pass over in silence.
[[noreturn]] void RaiseLostChange(const QString& AText)
{
    EAssertionFailed error(QStringLiteral("Assertion failure: ") + AText);
    LogException(error);
    throw error;
}

} // namespace

TUpdaterTransaction::TUpdaterTransaction(const QString& AFolder) : FFolder(AFolder)
{
    for (auto* list : {&FChangesList, &FCommitedChanges, &FSetAside}) {
        list->SetCaseSensitive(true);
        list->SetSorted(true);
        list->SetDuplicates(TDuplicates::dupIgnore);
    }
}

TUpdaterTransaction::~TUpdaterTransaction()
{
    if (FState != TState::Open)
        return;
    try {
        RollbackChanges();
    } catch (const std::exception& e) {
        // A rollback that cannot finish keeps its journal; the next start
        // goes on with it.
        LogException(e);
    } catch (...) {
    }
}

QString TUpdaterTransaction::TargetOf(const QString& AFileName)
{
    return AFileName.left(AFileName.size() - 5);
}

void TUpdaterTransaction::AddChange(const QString& AFileName, TActionUpdate AAction)
{
    if (FState == TState::Committed)
        RaiseLostChange(QStringLiteral("change of \"%1\" recorded after the commit").arg(AFileName));
    FChangesList.AddData(AFileName, std::make_unique<TActionUpdate>(AAction));
}

void TUpdaterTransaction::PrepareReplace(const QString& ATarget)
{
    const TEntryKind kind = EntryKind(ATarget);
    if (kind == TEntryKind::None || kind == TEntryKind::Folder)
        return;
    AddChange(ATarget + DelSuffix, actDelete);
}

// Every ".~new" must be on the disk before the first target moves. One flush
// of each file system that holds them does it in one batch, as "sync -f"
// does; an fsync per file costs several times as much.
void TUpdaterTransaction::FlushNewFiles()
{
    std::map<dev_t, QString> systems;
    for (int i = 0; i < FChangesList.Count(); ++i) {
        if (*FChangesList.GetData(i) != actCopy)
            continue;
        const QString temp = FChangesList.Strings(i);
        // Only a file this update wrote: never a link planted in its place.
        if (EntryKind(temp) != TEntryKind::File)
            RaiseLoggedError(EngineTexts::CannotCopy + TargetOf(temp),
                             EntryKind(temp) == TEntryKind::None ? ENOENT : EINVAL);
        const QString folder = FolderOf(temp);
        struct stat st;
        if (::stat(QFile::encodeName(folder).constData(), &st) == 0)
            systems.emplace(st.st_dev, folder);
    }
    for (const auto& [device, folder] : systems)
        if (!FileOps().SyncFileSystem(folder))
            RaiseFlushError(folder);
}

void TUpdaterTransaction::FlushFolders()
{
    QStringList folders;
    for (int i = 0; i < FChangesList.Count(); ++i) {
        const QString folder = FolderOf(FChangesList.Strings(i));
        if (!folders.contains(folder))
            folders.append(folder);
    }
    for (const QString& folder : folders)
        if (!FileOps().SyncFolder(folder))
            RaiseFlushError(folder);
}

void TUpdaterTransaction::SetAside(const QString& ATarget)
{
    SetAsideFile(ATarget);
    FSetAside.AddData(ATarget, std::make_unique<TActionUpdate>(actDelete));
}

void TUpdaterTransaction::CommitChanges()
{
    FState = TState::Open;
    if (FChangesList.IsEmpty()) {
        FState = TState::Committed;
        return;
    }
    // Once the first target moves, an ending session waits for the commit.
    TSessionEndDeferral deferral;
    FlushNewFiles();

    // The plan: a target that receives new content is not also removed.
    TJournal journal;
    for (int i = 0; i < FChangesList.Count(); ++i) {
        const QString temp = FChangesList.Strings(i);
        const bool copy = *FChangesList.GetData(i) == actCopy;
        const QString target = TargetOf(temp);
        const int copyOfTarget = copy ? -1 : FChangesList.IndexOf(target + NewSuffix);
        if (copyOfTarget >= 0 && *FChangesList.GetData(copyOfTarget) == actCopy)
            continue;
        const TEntryKind kind = EntryKind(target);
        if (kind == TEntryKind::Folder && copy)
            RaiseLoggedError(EngineTexts::CannotCopy + target, EISDIR);
        if (kind == TEntryKind::Folder || (!copy && kind == TEntryKind::None))
            continue; // nothing to remove: a folder is never a file of the update
        journal.Entries.append({copy, kind != TEntryKind::None, target});
    }
    if (!FFolder.isEmpty()) {
        if (EntryKind(JournalPath(FFolder)) != TEntryKind::None)
            RaiseLoggedError(QStringLiteral("Не завершено прерванное обновление папки ") + FFolder);
        if (!WriteJournal(FFolder, journal)) {
            // Nothing has moved: no journal may outlive this failure.
            const int e = errno;
            FileOps().Remove(JournalTempPath(FFolder));
            FileOps().Remove(JournalPath(FFolder));
            RaiseLoggedError(EngineTexts::CannotUpdate + JournalPath(FFolder), e);
        }
        FJournalWritten = true;
    }

    for (const TJournalEntry& entry : journal.Entries) {
        if (EntryKind(entry.Target) != TEntryKind::None)
            SetAside(entry.Target);
        if (!entry.Copy)
            continue;
        if (!FileOps().Rename(entry.Target + NewSuffix, entry.Target))
            RaiseLoggedError(EngineTexts::CannotCopy + entry.Target, errno);
        FCommitedChanges.AddData(entry.Target, std::make_unique<TActionUpdate>(actCopy));
    }
    FlushFolders();

    // Every new file is in place now. A ".~del" that cannot be deleted is
    // left (the next start removes it): rolling back here would lose the
    // targets whose ".~del" are already gone.
    for (int i = 0; i < FSetAside.Count(); ++i) {
        try {
            DeleteUpdateFile(FSetAside.Strings(i) + DelSuffix);
        } catch (const Exception& e) {
            WriteLog(e.ClassName() + QStringLiteral(": ") + e.Message() + QStringLiteral(" (left in place)"));
        }
    }
    if (FJournalWritten && !FileOps().Remove(JournalPath(FFolder)))
        WriteLog(QStringLiteral("Cannot remove \"%1\": %2").arg(JournalPath(FFolder), SystemErrorText(errno)));
    FJournalWritten = false;
    FState = TState::Committed;
}

void TUpdaterTransaction::RollbackChanges()
{
    FState = TState::RolledBack;
    TSessionEndDeferral deferral;
    const bool journaled = FJournalWritten && EntryKind(JournalPath(FFolder)) == TEntryKind::File;
    if (journaled) {
        // Should the rollback itself be interrupted, the next start goes on
        // rolling back instead of forward.
        TJournal journal;
        if (ReadJournal(FFolder, journal) == TJournalState::Read) {
            journal.Phase = TJournalPhase::Rollback;
            if (!WriteJournal(FFolder, journal))
                WriteLog(QStringLiteral("Cannot write \"%1\": %2").arg(JournalPath(FFolder), SystemErrorText(errno)));
        }
    }
    bool whole = true;
    auto move = [&](const QString& from, const QString& to) {
        if (!FileOps().Rename(from, to)) {
            whole = false;
            WriteLog(QStringLiteral("Cannot rename \"%1\" to \"%2\": %3").arg(from, to, SystemErrorText(errno)));
        }
    };
    for (int i = 0; i < FCommitedChanges.Count(); ++i) {
        const QString target = FCommitedChanges.Strings(i);
        if (EntryKind(target) != TEntryKind::None)
            move(target, target + NewSuffix);
        if (EntryKind(target + DelSuffix) != TEntryKind::None)
            move(target + DelSuffix, target);
    }
    for (int i = 0; i < FSetAside.Count(); ++i) {
        const QString target = FSetAside.Strings(i);
        if (EntryKind(target) == TEntryKind::None && EntryKind(target + DelSuffix) != TEntryKind::None)
            move(target + DelSuffix, target);
    }
    FCommitedChanges.Clear();
    FSetAside.Clear();
    if (!FJournalWritten)
        return;
    try {
        FlushFolders();
    } catch (const Exception&) {
        whole = false;
    }
    // A rollback that could not put everything back keeps its journal: the
    // next start tries again, and the client is not started meanwhile.
    if (whole && journaled)
        FileOps().Remove(JournalPath(FFolder));
    if (whole)
        FJournalWritten = false;
}

void TUpdaterTransaction::GlobalInitInstance(const QString& AFolder)
{
    Global() = std::make_unique<TUpdaterTransaction>(AFolder);
}

void TUpdaterTransaction::GlobalFreeInstance()
{
    Global().reset();
}

void TUpdaterTransaction::GlobalAddChange(const QString& AFileName, TActionUpdate AAction)
{
    if (!Global())
        RaiseLostChange(QStringLiteral("change of \"%1\" recorded without a transaction").arg(AFileName));
    Global()->AddChange(AFileName, AAction);
}

TUpdaterTransaction& TUpdaterTransaction::GlobalInstance()
{
    if (!Global())
        Global() = std::make_unique<TUpdaterTransaction>();
    return *Global();
}

bool TUpdaterTransaction::GlobalExists()
{
    return Global() != nullptr;
}

TUpdaterTransaction& TUpdaterTransaction::GlobalLive()
{
    if (!Global())
        RaiseLostChange(QStringLiteral("no update transaction is open"));
    return *Global();
}

void TUpdaterTransaction::GlobalCommitChanges()
{
    GlobalInstance().CommitChanges();
}

void TUpdaterTransaction::GlobalRollbackChanges()
{
    GlobalInstance().RollbackChanges();
}

void DeleteUpdateFile(const QString& AFileName)
{
    if (!FileOps().ClearReadOnly(AFileName))
        RaiseLastOSError(QStringLiteral("Cannot change the attributes of \"%1\"").arg(AFileName));
    FileOps().Remove(AFileName);
}

void PrepareReplace(const QString& ATarget)
{
    TUpdaterTransaction::GlobalLive().PrepareReplace(ATarget);
}

void SetAsideFile(const QString& ATarget)
{
    const QString del = ATarget + DelSuffix;
    if (EntryKind(del) != TEntryKind::None)
        DeleteUpdateFile(del);
    bool moved = false;
    int error = 0;
    for (int attempt = 1; attempt <= 3 && !moved; ++attempt) {
        moved = FileOps().Rename(ATarget, del);
        if (!moved) {
            error = errno;
            FileOps().Sleep(attempt * 500);
            Notifier().KeepAlive();
        }
    }
    if (!moved)
        RaiseLoggedError(EngineTexts::CannotUpdate + CollapseSeparators(ATarget), error);
}
