#pragma once
// The journal of a commit: a small file in the installation folder that says
// which targets the commit replaces or removes and whether it is going
// forward or being rolled back. It is written before the first file is moved
// (temporary file, flushed, renamed into place, folder flushed) and removed
// when the commit or rollback is complete, so any start of the updater can
// finish what an interrupted one began (UpdateRecovery.h).

#include <QList>
#include <QString>

// The journal and its temporary file in the installation folder.
inline const QString JournalFileName = QStringLiteral("updater.~jnl");
inline const QString JournalSuffix = QStringLiteral(".~jnl");

// Files of an update that are no part of the installation: ".~new",
// ".~del", the journal and files still being written (any case). Never
// listed in an inventory.
bool IsTransactionFileName(const QString& AName);

enum class TJournalPhase { Commit, Rollback };

struct TJournalEntry {
    bool Copy = false;      // the target's ".~new" becomes the target; else the target is removed
    bool HadTarget = false; // the target existed when the commit began
    QString Target;         // full local path
    bool operator==(const TJournalEntry&) const = default;
};

struct TJournal {
    TJournalPhase Phase = TJournalPhase::Commit;
    QList<TJournalEntry> Entries;
    bool operator==(const TJournal&) const = default;
};

QString JournalPath(const QString& AFolder);
QString JournalTempPath(const QString& AFolder);

// Writes (or atomically replaces) the journal of AFolder. False with errno set.
bool WriteJournal(const QString& AFolder, const TJournal& AJournal);

enum class TJournalState { Missing, Read, Damaged };
TJournalState ReadJournal(const QString& AFolder, TJournal& AJournal);
