#include "client/updater/engine/FilesList.h"

#include "client/updater/engine/FileOps.h"
#include "client/updater/engine/FolderSearch.h"
#include "client/updater/engine/UpdateJournal.h"
#include "client/updater/engine/WirePath.h"
#include "common/Paths.h"

#include <vector>

TFilesList::TFilesList() = default;

bool TFilesList::BuildFileList(const QStringList& AMasks, const QString& ARootDir)
{
    Clear();
    SetSorted(false);
    if (ARootDir.isEmpty() || !FileOps().FolderExists(ARootDir))
        return false;
    for (const QString& mask : AMasks) {
        if (mask.isEmpty())
            continue;
        const QStringList parts = NormalizePath(mask).split(QLatin1Char('\\'));
        Build(ARootDir, QString(), parts, 0);
    }
    if (IsEmpty())
        return false;
    SetSorted(true);
    return true;
}

bool TFilesList::BuildFileList(const QStringList& AMasks, const QString& ARootDir, std::unique_ptr<TFilesList>& AList)
{
    auto list = std::make_unique<TFilesList>();
    if (!list->BuildFileList(AMasks, ARootDir)) {
        AList.reset();
        return false;
    }
    AList = std::move(list);
    return true;
}

// A subfolder that matches the last part has no part left to apply to its
// entries, so the walk does not descend into it: "Reports" lists a file named
// Reports, never the content of a folder named so.
void TFilesList::Build(const QString& ARootDir, const QString& ARelDir, const QStringList& AParts, int ALevel)
{
    const QString folder = ARelDir.isEmpty() ? ARootDir : JoinLocalPath(ARootDir, ARelDir);
    const bool last = ALevel + 1 >= AParts.size();
    std::vector<TSearchRec> folders;
    std::vector<TSearchRec> files;
    SearchFolder(folder, AParts.at(ALevel), [&](const TSearchRec& r) {
        // An update's own files are no part of the installation: listed, they
        // would be compared, sent to the server and scheduled for deletion.
        if (!r.IsFolder && !IsTransactionFileName(r.Name))
            files.push_back(r);
        else if (!last)
            folders.push_back(r);
    });
    for (const TSearchRec& sub : folders)
        Build(ARootDir, ARelDir.isEmpty() ? sub.Name : ARelDir + QLatin1Char('/') + sub.Name, AParts, ALevel + 1);
    const QString wireDir = LocalToWirePath(ARelDir);
    for (const TSearchRec& file : files) {
        const QString key = wireDir.isEmpty() ? file.Name : wireDir + QLatin1Char('\\') + file.Name;
        AddData(key, std::make_unique<TFileInfo>(folder, file));
    }
}
