/*
 * Maps the wire names of one plan to paths below a root. Folders created by earlier entries are
 * remembered, so later entries that spell a new folder in another case join it.
 */
#include "client/updater/engine/UpdatePlan.h"

#include "client/updater/engine/FileOps.h"

#include <QStringList>

TPlanPaths::TPlanPaths(const QString& ARoot)
    : FRoot(ARoot.endsWith(QLatin1Char('/')) ? ARoot : ARoot + QLatin1Char('/'))
{
}

QString TPlanPaths::Map(const QString& AWirePath, TCaseResolution AResolution, bool ANewContent)
{
    const QString local = WireToLocalPath(FRoot, AWirePath, AResolution);
    const QStringList parts = local.mid(FRoot.size()).split(QLatin1Char('/'));
    // The number of leading parts to match against planned folders: every part for All, all but
    // the file name for Folders, and none for None.
    const qsizetype resolved = AResolution == TCaseResolution::All       ? parts.size()
                               : AResolution == TCaseResolution::Folders ? parts.size() - 1
                                                                         : 0;
    QString relative;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        QString next = relative.isEmpty() ? parts[i] : relative + QLatin1Char('/') + parts[i];
        // What is on disk was matched already; a folder still to come is
        // matched here.
        if (i < resolved) {
            const auto planned = FFolders.constFind(next.toCaseFolded());
            // The planned spelling wins only when this spelling does not exist on disk. For
            // example, with "Data/x" then "DATA/y" and neither folder present, the second file
            // maps to "Data/y".
            if (planned != FFolders.constEnd() && *planned != next && EntryKind(FRoot + next) == TEntryKind::None)
                next = *planned;
        }
        relative = next;
        // Only parent folders are recorded, never the file itself, and the first spelling seen is
        // kept.
        if (ANewContent && i + 1 < parts.size() && !FFolders.contains(relative.toCaseFolded()))
            FFolders.insert(relative.toCaseFolded(), relative);
    }
    return FRoot + relative;
}
