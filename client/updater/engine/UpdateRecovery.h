#pragma once
// What an interrupted update left in an installation folder, put right at
// the next start, before anything reads the folder and without the server or
// the share: a commit that its journal describes is completed, a rollback is
// completed, and ".~del" files that no journal explains are deleted (or put
// back when their file is missing, as an update interrupted before its
// commit by an earlier version leaves them). ".~new" files stay for reuse.
// Every step looks at what is on disk, so recovery can itself be interrupted
// and run again.

#include <QString>

// Only the journal: true when no unfinished transaction is left.
bool FinishInterruptedTransaction(const QString& AFolder);
// The journal, then the unexplained ".~del" files of the folder and its
// subfolders. True when the folder is whole.
bool RecoverInterruptedUpdate(const QString& AFolder);
