#pragma once
// TUpdaterTransaction: the pending file changes of one update. New content is
// written next to its target as target + ".~new"; the old file is set aside as
// target + ".~del". The commit moves every ".~new" into place and then
// deletes the ".~del" files; a rollback undoes the moves.

#include "client/updater/src/StringList.h"

#include <QString>

enum TActionUpdate : int {
    actCopy = 0,     // target + ".~new" is to become the target
    actDelete = 1,   // target + ".~del" is to be deleted
};

class TUpdaterTransaction {
public:
    TUpdaterTransaction();

    // Records a change; a path already recorded (without regard to case)
    // keeps its first action.
    void AddChange(const QString& AFileName, TActionUpdate AAction);
    void CommitChanges();
    void RollbackChanges();

    // Paths of the temporary files, sorted without regard to case.
    const TStringList<TActionUpdate>& Changes() const { return FChangesList; }
    // Targets moved into place by the commit.
    const TStringList<TActionUpdate>& CommitedChanges() const { return FCommitedChanges; }

    // The global transaction.
    static void GlobalInitInstance();
    static void GlobalFreeInstance();
    // Ignored when no global transaction exists.
    static void GlobalAddChange(const QString& AFileName, TActionUpdate AAction);
    static void GlobalCommitChanges();
    static void GlobalRollbackChanges();
    // The global transaction, created empty when there is none.
    static TUpdaterTransaction& GlobalInstance();
    static bool GlobalExists();

    // The target of a recorded change: its path without ".~new" / ".~del".
    static QString TargetOf(const QString& AFileName);

private:
    TStringList<TActionUpdate> FChangesList;
    TStringList<TActionUpdate> FCommitedChanges;
};

// Deletes a file after clearing its read-only attribute; raises EOSError when
// the attribute cannot be changed. The result of the deletion itself is not
// checked.
void DeleteUpdateFile(const QString& AFileName);

// Sets an existing target aside as target + ".~del" (removing a stale one
// first) and records its deletion. Three rename attempts, with pauses that
// keep the windows responsive; raises ENError "Не удалось обновить файл: "
// when all fail.
void PrepareReplace(const QString& ATarget);

// Suffixes of the temporary files.
inline const QString NewSuffix = QStringLiteral(".~new");
inline const QString DelSuffix = QStringLiteral(".~del");
