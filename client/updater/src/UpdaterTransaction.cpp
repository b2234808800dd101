/*
 * Keeps the pending file renames of an update and either applies or undoes them. PrepareReplace
 * moves an existing target to its ".~del" name and records that in the global transaction, while
 * actCopy entries name ".~new" files. CommitChanges renames each ".~new" onto its target, listing
 * it in FCommitedChanges, then deletes the ".~del" files. RollbackChanges uses FCommitedChanges to
 * move new files aside again and then restores the set-aside ones. A single instance held in a
 * function-local static backs every static Global method.
 */
#include "client/updater/src/UpdaterTransaction.h"

#include "client/updater/src/EngineErrors.h"
#include "client/updater/src/FileOps.h"
#include "platform/Exceptions.h"
#include "common/Log.h"
#include "common/UserInterface.h"

#include <memory>

namespace {

// The instance lives only from GlobalInitInstance, or the first GlobalInstance call, until
// GlobalFreeInstance.
std::unique_ptr<TUpdaterTransaction>& Global()
{
    static std::unique_ptr<TUpdaterTransaction> instance;
    return instance;
}

QString CollapseSeparators(QString APath)
{
    // One pass can leave doubles behind, so it repeats: "a///b" becomes "a//b" and then "a/b".
    while (APath.contains(QLatin1String("//")))
        APath.replace(QLatin1String("//"), QLatin1String("/"));
    return APath;
}

} // namespace

TUpdaterTransaction::TUpdaterTransaction()
{
    // Both lists are sorted with duplicates ignored, so a target committed twice appears once in
    // FCommitedChanges.
    for (auto* list : {&FChangesList, &FCommitedChanges}) {
        list->SetSorted(true);
        list->SetDuplicates(TDuplicates::dupIgnore);
    }
}

QString TUpdaterTransaction::TargetOf(const QString& AFileName)
{
    // Drops the last five characters, the length of either suffix: "dir/x.so.~del" gives
    // "dir/x.so".
    return AFileName.left(AFileName.size() - 5);
}

void TUpdaterTransaction::AddChange(const QString& AFileName, TActionUpdate AAction)
{
    FChangesList.AddData(AFileName, std::make_unique<TActionUpdate>(AAction));
}

void TUpdaterTransaction::CommitChanges()
{
    for (int i = 0; i < FChangesList.Count(); ++i) {
        if (*FChangesList.GetData(i) != actCopy)
            continue;
        const QString temp = FChangesList.Strings(i);
        const QString target = TargetOf(temp);
        // A failed rename raises out of the loop, leaving in FCommitedChanges only the targets
        // already moved, which is what RollbackChanges undoes.
        if (!FileOps().Rename(temp, target))
            RaiseLoggedError(QStringLiteral("Не удалось скопировать файл: ") + target);
        FCommitedChanges.AddData(target, std::make_unique<TActionUpdate>(actCopy));
    }
    // Every new file is in place now. A ".~del" that cannot be deleted is left
    // for the next update of its target (PrepareReplace removes it first):
    // rolling back here would lose the targets whose ".~del" are already gone.
    for (int i = 0; i < FChangesList.Count(); ++i) {
        if (*FChangesList.GetData(i) != actDelete)
            continue;
        const QString temp = FChangesList.Strings(i);
        try {
            DeleteUpdateFile(temp);
        } catch (const Exception& e) {
            WriteLog(e.ClassName() + QStringLiteral(": ") + e.Message() + QStringLiteral(" (left in place)"));
        }
    }
}

void TUpdaterTransaction::RollbackChanges()
{
    for (int i = 0; i < FCommitedChanges.Count(); ++i) {
        const QString target = FCommitedChanges.Strings(i);
        // The new file goes back to its ".~new" name first, so the target name is free when the
        // ".~del" file is renamed onto it.
        if (FileOps().FileExists(target))
            FileOps().Rename(target, target + NewSuffix);
        if (FileOps().FileExists(target + DelSuffix))
            FileOps().Rename(target + DelSuffix, target);
    }
    // Any set-aside file still under its ".~del" name is then renamed back to its target.
    for (int i = 0; i < FChangesList.Count(); ++i) {
        if (*FChangesList.GetData(i) != actDelete)
            continue;
        const QString temp = FChangesList.Strings(i);
        FileOps().Rename(temp, TargetOf(temp));
    }
}

void TUpdaterTransaction::GlobalInitInstance()
{
    Global() = std::make_unique<TUpdaterTransaction>();
}

void TUpdaterTransaction::GlobalFreeInstance()
{
    Global().reset();
}

void TUpdaterTransaction::GlobalAddChange(const QString& AFileName, TActionUpdate AAction)
{
    // Creates no instance, so PrepareReplace records nothing when no global transaction was set up
    // or it was already freed.
    if (Global())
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

void TUpdaterTransaction::GlobalCommitChanges()
{
    // GlobalInstance creates an empty transaction when none exists, and committing it changes
    // nothing.
    GlobalInstance().CommitChanges();
}

void TUpdaterTransaction::GlobalRollbackChanges()
{
    GlobalInstance().RollbackChanges();
}

void DeleteUpdateFile(const QString& AFileName)
{
    // If the attribute cannot be cleared, it raises before the removal is tried.
    if (!FileOps().ClearReadOnly(AFileName))
        RaiseLastOSError(QStringLiteral("Cannot change the attributes of \"%1\"").arg(AFileName));
    FileOps().Remove(AFileName);
}

void PrepareReplace(const QString& ATarget)
{
    if (!FileOps().FileExists(ATarget))
        return;
    const QString del = ATarget + DelSuffix;
    // A ".~del" left from an earlier update is removed so the rename has a free name; a failure
    // here raises out of PrepareReplace.
    if (FileOps().FileExists(del))
        DeleteUpdateFile(del);
    bool moved = false;
    // After each failed attempt come Sleep(500), Sleep(1000), Sleep(1500), the last even after the
    // final failure, each followed by 101 ProcessMessages calls.
    for (int attempt = 1; attempt <= 3 && !moved; ++attempt) {
        moved = FileOps().Rename(ATarget, del);
        if (!moved) {
            FileOps().Sleep(attempt * 500);
            for (int i = 0; i < 101; ++i)
                UI().ProcessMessages();
        }
    }
    if (!moved)
        RaiseLoggedError(QStringLiteral("Не удалось обновить файл: ") + CollapseSeparators(ATarget));
    // The deletion is recorded only after a successful move, so the commit deletes the ".~del" and
    // a rollback renames it back.
    TUpdaterTransaction::GlobalAddChange(del, actDelete);
}
