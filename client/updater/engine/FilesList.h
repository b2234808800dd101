#pragma once
// TFilesList: the inventory of a folder. Key: the path relative to the root
// folder in wire form ("Reports\list.frx"), compared without regard to case;
// object: its TFileInfo. Sorted by key after a successful build.

#include "client/updater/engine/FileInfo.h"
#include "client/updater/engine/StringList.h"

#include <QStringList>
#include <memory>

class TFilesList : public TStringList<TFileInfo> {
public:
    TFilesList();

    // Lists every file of ARootDir matching one of AMasks ("\"-separated
    // parts matched level by level), leaving out the update's own files
    // (".~new", ".~del", the journal). A file that several masks match is
    // listed once per mask. False when ARootDir is not a folder or nothing
    // matched. A mask with an empty part (one beginning with "\") raises
    // EOSError.
    bool BuildFileList(const QStringList& AMasks, const QString& ARootDir);
    static bool BuildFileList(const QStringList& AMasks, const QString& ARootDir, std::unique_ptr<TFilesList>& AList);

    TFileInfo* FileInfo(int AIndex) const { return GetData(AIndex); }

private:
    void Build(const QString& ARootDir, const QString& ARelDir, const QStringList& AParts, int ALevel);
};
