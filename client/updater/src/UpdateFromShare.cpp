/*
 * Updates the installation from a shared folder by comparing the file lists of the share and of
 * the program folder under the same masks. Synchronize reports each file to copy or delete through
 * a callback. IsUpdateNeeded uses the callback only to note that some change exists.
 * UpdateResources copies and deletes within the global transaction, commits only when every file
 * succeeds, and rolls back on any exception. Each copy is written beside its target, under the
 * target's name plus NewSuffix.
 */
#include "client/updater/src/UpdateFromShare.h"

#include "client/updater/src/EngineErrors.h"
#include "client/updater/src/FileOps.h"
#include "client/updater/src/FilesList.h"
#include "client/updater/src/ProgramSettings.h"
#include "client/updater/src/SessionEnd.h"
#include "client/updater/src/UpdaterParams.h"
#include "client/updater/src/WirePath.h"
#include "common/Log.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <vector>

namespace {

// A local folder in its plain form: doubled "/" collapsed, no trailing "/".
QString NormalizeLocalFolder(const QString& APath)
{
    // An empty path stays empty, so Synchronize returns at once.
    return APath.isEmpty() ? APath : QDir::cleanPath(APath);
}

} // namespace

TUpdateFromShare::TUpdateFromShare(const QString& AUpdatePath, bool AExShare)
    : TUpdateFromShare(AUpdatePath, AExShare, GetExePath(), UpdaterParams().ResData())
{
}

TUpdateFromShare::TUpdateFromShare(const QString& AUpdatePath, bool AExShare, const QString& AExePath,
                                   const QString& AResData)
    : TUpdateEngine(AExePath, AResData), FUpdatePath(NormalizeLocalFolder(AUpdatePath)), FExShare(AExShare)
{
}

void TUpdateFromShare::GetEngineParams(QString& AText)
{
    // Passes the share folder on as an engine parameter, for example "/UPDATESHAREPATH:/mnt/upd".
    AText = QStringLiteral("/UPDATESHAREPATH:") + FUpdatePath;
}

void TUpdateFromShare::Synchronize(const QStringList& AMasks, const TSyncCallback& ACallback)
{
    // With no share path, no callback is made, so IsUpdateNeeded returns false.
    if (FUpdatePath.isEmpty())
        return;
    // Reset on every run, so IsUpdateNeeded reports only the differences found by this run.
    FIsUpdate = false;
    if (!FileOps().FolderExists(FUpdatePath))
        RaiseLoggedError(ShareTexts::NotReachable.arg(FUpdatePath));
    // A folder counts as an update source only if it holds HostBridgeLibName; otherwise it raises
    // NoFiles, just as an empty list does.
    if (!FileOps().FileExists(WireToLocalPath(FUpdatePath, HostBridgeLibName)))
        RaiseLoggedError(ShareTexts::NoFiles.arg(FUpdatePath));
    TFilesList share;
    if (!share.BuildFileList(AMasks, FUpdatePath))
        RaiseLoggedError(ShareTexts::NoFiles.arg(FUpdatePath));
    TFilesList local;
    // The result is not checked: having no local files just means every file on the share is
    // copied.
    local.BuildFileList(AMasks, FExePath);

    // Cleared so that LocalTarget sees only the spellings found by this run.
    FLocalNames.clear();
    // Matched local entries are crossed out rather than erased one by one.
    std::vector<bool> matched(static_cast<size_t>(local.Count()), false);
    QStringList toCopy;
    for (int i = 0; i < share.Count(); ++i) {
        const QString& key = share.Strings(i);
        // IndexOf can land on an entry that is already matched when several local names count as
        // the same; the loop steps on to the next free one.
        int j = local.IndexOf(key);
        while (j >= 0 && j < local.Count() && matched[size_t(j)] && TFilesList::Same(local.Strings(j), key))
            ++j;
        if (j >= 0 && j < local.Count() && TFilesList::Same(local.Strings(j), key)) {
            // If the file info is equal, nothing is copied, but the local entry is still marked
            // matched so it is not deleted.
            if (!share.FileInfo(i)->Equals(local.FileInfo(j))) {
                toCopy.append(key);
                // Keyed in upper case so that LocalTarget finds the entry whatever the share's
                // spelling; the value keeps the local spelling.
                FLocalNames.insert(key.toUpper(), local.Strings(j));
            }
            matched[size_t(j)] = true;
        } else {
            toCopy.append(key);
        }
    }
    QStringList toDelete;
    // Local files that no share entry matched are deleted. For example, share {a, b} and local {b,
    // c}, with b differing, give copies of a and b and a deletion of c.
    for (int j = 0; j < local.Count(); ++j)
        if (!matched[size_t(j)])
            toDelete.append(local.Strings(j));

    // The total counts copies and deletions together; every copy is reported before any deletion.
    if (FProgress)
        FProgress->SetMax(int(toCopy.size() + toDelete.size()));
    for (const QString& name : toCopy)
        ACallback(name, actCopy);
    for (const QString& name : toDelete)
        ACallback(name, actDelete);
}

void TUpdateFromShare::MarkUpdateNeeded(const QString&, TActionUpdate)
{
    // Any callback, whether copy or delete, means an update is needed.
    FIsUpdate = true;
}

bool TUpdateFromShare::IsUpdateNeeded()
{
    Synchronize(GetResourceMasks(FResNames),
                [this](const QString& name, TActionUpdate action) { MarkUpdateNeeded(name, action); });
    return FIsUpdate;
}

void TUpdateFromShare::UpdateResources(const QStringList& ANames)
{
    const QStringList masks = GetResourceMasks(ANames);
    // The progress window appears only once the GUI is ready; otherwise FProgress stays empty and
    // each step is only logged.
    if (GuiReady) {
        FProgress = UI().CreateProgressWindow();
        FProgress->SetCaption(ShareTexts::Caption);
        FProgress->Show();
        FProgress->SetStatus(ShareTexts::Status);
    }
    // The transaction must exist before Synchronize runs, because each ProcessFile adds a change
    // to it.
    TUpdaterTransaction::GlobalInitInstance(FExePath);
    try {
        Synchronize(masks, [this](const QString& name, TActionUpdate action) { ProcessFile(name, action); });
        // A session ending after the last file still stops the run before the commit, and the
        // catch rolls everything back.
        CheckSessionEnd();
        TUpdaterTransaction::GlobalCommitChanges();
    } catch (...) {
        // Rolls back, frees the transaction and the progress window, then rethrows so the caller
        // sees the original error.
        TUpdaterTransaction::GlobalRollbackChanges();
        TUpdaterTransaction::GlobalFreeInstance();
        FProgress.reset();
        throw;
    }
    TUpdaterTransaction::GlobalFreeInstance();
    FProgress.reset();
}

void TUpdateFromShare::ProcessFile(const QString& AName, TActionUpdate AAction)
{
    CheckSessionEnd();
    const QString status = (AAction == actCopy ? ShareTexts::Copying : ShareTexts::Deleting) + AName;
    if (FProgress)
        FProgress->SetStatus(status);
    WriteLog(status);
    if (AAction == actCopy)
        CopyFromShare(AName);
    else
        PrepareReplace(WireToLocalPath(FExePath, AName, TCaseResolution::None));
}

// A file the local inventory has keeps its spelling; a new one goes into the
// existing folders whatever their case (a file of another spelling would be
// in the inventory, as masks match without regard to case).
QString TUpdateFromShare::LocalTarget(const QString& AName) const
{
    const auto it = FLocalNames.constFind(AName.toUpper());
    if (it != FLocalNames.constEnd())
        return WireToLocalPath(FExePath, *it, TCaseResolution::None);
    return WireToLocalPath(FExePath, AName, TCaseResolution::Folders);
}

void TUpdateFromShare::CopyFromShare(const QString& AName)
{
    const QString source = WireToLocalPath(FUpdatePath, AName, TCaseResolution::None);
    const QString target = LocalTarget(AName);
    // A failed MakePath passes its errno on as the reason in the message.
    if (!FileOps().MakePath(QFileInfo(target).path()))
        RaiseLoggedError(ShareTexts::CannotUpdate + AName, errno);
    // A folder standing where the file should go fails with EISDIR.
    if (EntryKind(target) == TEntryKind::Folder)
        RaiseLoggedError(ShareTexts::CannotUpdate + AName, EISDIR);
    // The copy waits beside the target; the target itself is set aside only
    // when the commit begins, so until then the installation can run.
    const QString temp = target + NewSuffix;
    // A NewSuffix file left by an earlier run that already equals the source is reused instead of
    // being copied again.
    const bool ready = EntryKind(temp) == TEntryKind::File && TFileInfo::CompareFilesEquals(source, temp, false);
    if (!ready && !FileOps().Copy(source, temp))
        RaiseLoggedError(ShareTexts::CannotUpdate + AName, errno);
    // Registers the copy with the global transaction, which commits or rolls it back together with
    // the rest.
    TUpdaterTransaction::GlobalAddChange(temp, actCopy);
}
