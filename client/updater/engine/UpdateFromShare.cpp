/*
 * Updates the installation from a shared folder. Synchronize compares the share's inventory with
 * the local one and reports every file to copy, then every file to delete, through a callback; on
 * the way it fills FLocalNames with the local spelling of each changed file. IsUpdateNeeded uses
 * that callback only to raise FIsUpdate. UpdateResources gets the whole list from PlanUpdate,
 * which maps each name through MapFile, and only then runs ProcessFile for each entry inside one
 * TUpdaterTransaction and commits it. FLocalNames is complete before MapFile reads it, because
 * Synchronize calls the callback only after its matching loop has finished.
 */
#include "client/updater/engine/UpdateFromShare.h"

#include "client/updater/engine/EngineErrors.h"
#include "client/updater/engine/EngineTexts.h"
#include "client/updater/engine/FileOps.h"
#include "client/updater/engine/FilesList.h"
#include "client/updater/engine/ProgramSettings.h"
#include "client/updater/engine/SessionEnd.h"
#include "client/updater/engine/UpdaterParams.h"
#include "client/updater/engine/WirePath.h"
#include "common/Log.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <vector>

namespace {

// A local folder in its plain form: doubled "/" collapsed, no trailing "/".
QString NormalizeLocalFolder(const QString& APath)
{
    // An empty path stays empty, so the empty check at the top of Synchronize still sees it.
    return APath.isEmpty() ? APath : QDir::cleanPath(APath);
}

} // namespace

// UpdaterParams() throws when the global parameters are not loaded, so this form needs
// TUpdaterParams::Init to have run first.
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
    // Carries the normalized share folder, so it has no doubled or trailing "/".
    AText = QStringLiteral("/UPDATESHAREPATH:") + FUpdatePath;
}

void TUpdateFromShare::Synchronize(const QStringList& AMasks, const TSyncCallback& ACallback)
{
    // With no share there is nothing to compare: the callback is never called, and FIsUpdate keeps
    // the value it already had.
    if (FUpdatePath.isEmpty())
        return;
    FIsUpdate = false;
    if (!FileOps().FolderExists(FUpdatePath))
        RaiseLoggedError(EngineTexts::NotReachable.arg(FUpdatePath));
    // A share folder without the file named by HostBridgeLibName counts as having no files.
    if (!FileOps().FileExists(WireToLocalPath(FUpdatePath, HostBridgeLibName)))
        RaiseLoggedError(EngineTexts::NoFiles.arg(FUpdatePath));
    TFilesList share;
    if (!share.BuildFileList(AMasks, FUpdatePath))
        RaiseLoggedError(EngineTexts::NoFiles.arg(FUpdatePath));
    TFilesList local;
    // The local list's result is not checked; a failed local listing leaves it empty, so every
    // share file is copied.
    local.BuildFileList(AMasks, FExePath);

    FLocalNames.clear();
    // Matched local entries are crossed out rather than erased one by one.
    std::vector<bool> matched(static_cast<size_t>(local.Count()), false);
    QStringList toCopy;
    for (int i = 0; i < share.Count(); ++i) {
        const QString& key = share.Strings(i);
        // Several local entries can match one key under Same. The loop skips those already paired,
        // starting from IndexOf's hit, so each local entry answers at most one share entry. For
        // example, with share keys "A.DLL" twice and local "a.dll" and "A.dll", each share entry
        // gets its own local entry.
        int j = local.IndexOf(key);
        while (j >= 0 && j < local.Count() && matched[size_t(j)] && TFilesList::Same(local.Strings(j), key))
            ++j;
        if (j >= 0 && j < local.Count() && TFilesList::Same(local.Strings(j), key)) {
            // A pair whose file info is equal needs nothing. Only a changed pair records its local
            // spelling, which MapFile then keeps.
            if (!share.FileInfo(i)->Equals(local.FileInfo(j))) {
                toCopy.append(key);
                FLocalNames.insert(key.toUpper(), local.Strings(j));
            }
            matched[size_t(j)] = true;
        } else {
            // No unpaired local entry matches, so the file is new to the installation and its
            // folders are mapped through MapFile's case resolution.
            toCopy.append(key);
        }
    }
    QStringList toDelete;
    // Every local entry that no share entry claimed is gone from the share and is deleted.
    for (int j = 0; j < local.Count(); ++j)
        if (!matched[size_t(j)])
            toDelete.append(local.Strings(j));

    // The progress maximum counts one step per callback: copies plus deletions.
    if (FProgress)
        FProgress->SetMax(int(toCopy.size() + toDelete.size()));
    for (const QString& name : toCopy)
        ACallback(name, actCopy);
    for (const QString& name : toDelete)
        ACallback(name, actDelete);
}

void TUpdateFromShare::MarkUpdateNeeded(const QString&, TActionUpdate)
{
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
    if (GuiReady) {
        FProgress = UI().CreateProgressWindow();
        FProgress->SetCaption(EngineTexts::Caption);
        FProgress->Show();
        FProgress->SetStatus(EngineTexts::Status);
    }
    try {
        // Every file is mapped, and so every name checked, before the first
        // one is touched.
        const TUpdatePlan plan = PlanUpdate(masks);
        TUpdaterTransaction transaction(FExePath);
        for (const TUpdateEntry& file : plan)
            ProcessFile(file, transaction);
        // A session end after the last file stops the update before the commit.
        CheckSessionEnd();
        transaction.CommitChanges();
    } catch (...) {
        // The window is dropped before the exception leaves, so a failed update does not leave it
        // on screen.
        FProgress.reset();
        throw;
    }
    FProgress.reset();
}

TUpdatePlan TUpdateFromShare::PlanUpdate(const QStringList& AMasks)
{
    TPlanPaths paths(FExePath);
    TUpdatePlan plan;
    // Entries are appended in callback order, so every copy comes before every deletion.
    Synchronize(AMasks, [&](const QString& name, TActionUpdate action) { plan.append(MapFile(name, action, paths)); });
    return plan;
}

// A file the local inventory has keeps its spelling; a new one goes into the
// existing folders whatever their case (a file of another spelling would be
// in the inventory, as masks match without regard to case).
TUpdateEntry TUpdateFromShare::MapFile(const QString& AName, TActionUpdate AAction, TPlanPaths& APaths) const
{
    // Size stays 0 here; a share entry has no announced size or CRC.
    TUpdateEntry file{AName, QString(), AAction, 0, QString()};
    if (AAction == actDelete) {
        // A deleted file creates no folders, so ANewContent is false, and its name is taken as the
        // inventory spells it.
        file.LocalPath = APaths.Map(AName, TCaseResolution::None, false);
        return file;
    }
    file.Source = WireToLocalPath(FUpdatePath, AName, TCaseResolution::None);
    const auto local = FLocalNames.constFind(AName.toUpper());
    file.LocalPath = local != FLocalNames.constEnd() ? APaths.Map(*local, TCaseResolution::None, true)
                                                     : APaths.Map(AName, TCaseResolution::Folders, true);
    return file;
}

void TUpdateFromShare::ProcessFile(const TUpdateEntry& AFile, TUpdaterTransaction& ATransaction)
{
    // Checked before each file, so a session end stops between files and never in the middle of
    // one.
    CheckSessionEnd();
    const QString status = (AFile.Action == actCopy ? EngineTexts::Copying : EngineTexts::Deleting) + AFile.WireName;
    if (FProgress)
        FProgress->SetStatus(status);
    WriteLog(status);
    if (AFile.Action == actCopy)
        CopyFromShare(AFile, ATransaction);
    else
        ATransaction.PrepareReplace(AFile.LocalPath);
}

void TUpdateFromShare::CopyFromShare(const TUpdateEntry& AFile, TUpdaterTransaction& ATransaction)
{
    const QString& target = AFile.LocalPath;
    if (!FileOps().MakePath(QFileInfo(target).path()))
        RaiseLoggedError(EngineTexts::CannotUpdate + AFile.WireName, errno);
    // A folder where the file should go fails with EISDIR rather than being replaced.
    if (EntryKind(target) == TEntryKind::Folder)
        RaiseLoggedError(EngineTexts::CannotUpdate + AFile.WireName, EISDIR);
    // The copy waits beside the target; the target itself is set aside only
    // when the commit begins, so until then the installation can run.
    const QString temp = target + NewSuffix;
    // An existing ".~new" with the same content as the source, as an interrupted update can leave
    // it, is kept and not copied again.
    const bool ready = EntryKind(temp) == TEntryKind::File && TFileInfo::CompareFilesEquals(AFile.Source, temp, false);
    if (!ready && !FileOps().Copy(AFile.Source, temp))
        RaiseLoggedError(EngineTexts::CannotUpdate + AFile.WireName, errno);
    // The transaction is told about the waiting copy, not the target, so the commit moves it into
    // place.
    ATransaction.AddChange(temp, actCopy);
}
