#pragma once
// TUpdaterTransaction: the pending file changes of one update. New content is
// written next to its target as target + ".~new" while the files arrive; the
// installation itself stays as it is until the commit. The commit flushes
// the new files, writes the journal, sets each target aside as target +
// ".~del", moves every ".~new" into place, flushes the changed folders and
// deletes the ".~del" files; a rollback undoes the moves. An interrupted
// commit or rollback is finished by the next start (UpdateRecovery.h).
//
// An update holds one as a scope object: it rolls back unless committed,
// and changes are recorded on it, never on a transaction that may not exist.

#include "client/updater/engine/StringList.h"

#include <QString>

enum TActionUpdate : int {
    actCopy = 0,   // target + ".~new" is to become the target
    actDelete = 1, // the target is to be removed (set aside as target + ".~del", then deleted)
};

class TUpdaterTransaction {
public:
    // AFolder: the installation folder that holds the journal; without one
    // the commit writes no journal.
    explicit TUpdaterTransaction(const QString& AFolder = QString());
    // Rolls back what is neither committed nor rolled back yet.
    ~TUpdaterTransaction();
    TUpdaterTransaction(const TUpdaterTransaction&) = delete;
    TUpdaterTransaction& operator=(const TUpdaterTransaction&) = delete;

    // Records a change: target + ".~new" with actCopy, target + ".~del" with
    // actDelete. A path already recorded keeps its first action; paths that
    // differ only in case are different files. After a commit a change
    // would be lost: EAssertionFailed.
    void AddChange(const QString& AFileName, TActionUpdate AAction);
    // Records that an existing target is to be replaced or removed: the
    // commit sets it aside as target + ".~del" (SetAsideFile). A missing
    // target records nothing.
    void PrepareReplace(const QString& ATarget);
    void CommitChanges();
    void RollbackChanges();

    // Paths of the temporary files, sorted.
    const TStringList<TActionUpdate>& Changes() const { return FChangesList; }
    // Targets moved into place by the commit.
    const TStringList<TActionUpdate>& CommitedChanges() const { return FCommitedChanges; }
    const QString& Folder() const { return FFolder; }

    // A process-wide transaction, for callers that cannot hold one in scope.
    // Freeing it rolls back what it did not commit.
    static void GlobalInitInstance(const QString& AFolder);
    static void GlobalFreeInstance();
    // Without a global transaction the change would be lost: EAssertionFailed.
    static void GlobalAddChange(const QString& AFileName, TActionUpdate AAction);
    static void GlobalCommitChanges();
    static void GlobalRollbackChanges();
    // The global transaction, created empty (without a folder) when there is none.
    static TUpdaterTransaction& GlobalInstance();
    static bool GlobalExists();
    // The global transaction; EAssertionFailed when there is none.
    static TUpdaterTransaction& GlobalLive();

    // The target of a recorded change: its path without ".~new" / ".~del".
    static QString TargetOf(const QString& AFileName);

private:
    void SetAside(const QString& ATarget);
    void FlushNewFiles();
    void FlushFolders();

    QString FFolder;
    TStringList<TActionUpdate> FChangesList;
    TStringList<TActionUpdate> FCommitedChanges;
    // Targets the commit set aside as ".~del".
    TStringList<TActionUpdate> FSetAside;
    bool FJournalWritten = false;
    // Open until a commit succeeds or a rollback runs; a failed commit
    // leaves it open, so the end of its scope rolls it back.
    enum class TState { Open, Committed, RolledBack } FState = TState::Open;
};

// Deletes a file (never through a link) after clearing its read-only
// attribute; raises EOSError when the attribute cannot be changed. The
// result of the deletion itself is not checked.
void DeleteUpdateFile(const QString& AFileName);

// PrepareReplace on the global transaction (EAssertionFailed without one).
// The commit sets the target aside with three rename attempts, with pauses
// that keep the windows responsive, then ENError "Не удалось обновить файл: ".
void PrepareReplace(const QString& ATarget);

// Sets ATarget aside now: a stale ".~del" is deleted first, then three
// rename attempts; ENError "Не удалось обновить файл: " when all fail.
void SetAsideFile(const QString& ATarget);

// Suffixes of the temporary files.
inline const QString NewSuffix = QStringLiteral(".~new");
inline const QString DelSuffix = QStringLiteral(".~del");
