#pragma once
// The files of one update, each mapped once, before the transaction starts,
// from the name its source gives it to the local file it becomes: a name
// that would leave the program's folder fails the update with nothing
// written.

#include "client/updater/engine/UpdaterTransaction.h"
#include "client/updater/engine/WirePath.h"

#include <QHash>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

struct TUpdateEntry {
    QString WireName;                    // as the source writes it: the server's NAME, the share's key
    QString LocalPath;                   // the target below the program's folder
    std::optional<TActionUpdate> Action; // none: an instruction the engine does not know (skipped)
    uint32_t CRC = 0;                    // CRC-32 the new content must have; 0: not checked
    QString Source;                      // the share's file to copy; empty for the server
    qint64 Size = -1;                    // bytes the server announced; -1: not said
};
using TUpdatePlan = QList<TUpdateEntry>;

// Maps the wire names of one update below its root (WireToLocalPath), in
// the order the update handles them. A folder that an earlier file of the
// plan creates counts as existing, so two spellings of a new folder still
// become one local folder, as when each file was mapped just before it
// arrived.
class TPlanPaths {
public:
    explicit TPlanPaths(const QString& ARoot);
    // ANewContent: the file is written, so its folders will exist.
    QString Map(const QString& AWirePath, TCaseResolution AResolution, bool ANewContent);

private:
    QString FRoot;
    // Folders that files already mapped will create: case-folded relative
    // path, spelling.
    QHash<QString, QString> FFolders;
};
