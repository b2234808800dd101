/*
 * Tests for TUpdaterTransaction, which stages each new file beside its target under the ".~new"
 * suffix and records it, sets removed files aside as ".~del", and moves everything at commit time
 * under a journal "updater.~jnl" in the installation folder. Each test runs in its own temporary
 * folder: SetUp opens the global transaction there and TearDown frees it, while the TFileOpsGuard
 * member swaps in TFailingFileOps. Those operations record every disk change in order and can make
 * a rename, attribute change or copy fail on chosen paths. Rollback, whether explicit or from a
 * transaction leaving scope uncommitted, must bring back the snapshot taken before any change,
 * keeping only the ".~new" files.
 */
#include "client/updater/engine/UpdateJournal.h"
#include "client/updater/engine/UpdaterTransaction.h"
#include "common/ENError.h"
#include "common/ScriptedUserInterface.h"
#include "support/UpdateFixture.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// lstat rather than stat, so a symbolic link counts as present even when its target is missing,
// and the link itself is what is tested.
bool Exists(const QString& p)
{
    struct stat st;
    return ::lstat(QFile::encodeName(p).constData(), &st) == 0;
}

class TransactionTest : public ::testing::Test {
protected:
    QTemporaryDir Dir;
    QString P(const char* name) const { return Dir.path() + QLatin1Char('/') + QString::fromUtf8(name); }
    // Constructed with the fixture, so every test runs with the recording, failable file
    // operations installed and starts with no failure set.
    TFileOpsGuard Guard;
    void SetUp() override { TUpdaterTransaction::GlobalInitInstance(Dir.path()); }
    void TearDown() override { TUpdaterTransaction::GlobalFreeInstance(); }

    // The engines' sequence for one replaced file: new content beside it, recorded.
    void Replace(const QString& target, const QByteArray& content)
    {
        // Written directly, not through the file operations, so the staging never appears in
        // Guard.Ops->Changes.
        WriteTestFile(target + NewSuffix, content);
        // The recorded path is the ".~new" name; the target is found by dropping the suffix, as
        // TargetOf shows further down.
        TUpdaterTransaction::GlobalAddChange(target + NewSuffix, actCopy);
    }
    QString Commit()
    {
        // Turns the outcome into a string, empty on success or the exception's message, so tests
        // can compare exact error texts.
        try {
            TUpdaterTransaction::GlobalCommitChanges();
            return QString();
        } catch (const Exception& e) {
            return e.Message();
        }
    }
    // Files of the folder without the ".~new" ones a rollback keeps.
    QMap<QString, TFileState> Installed() const
    {
        // erase hands back the following iterator, so the loop advances only through std::next
        // when nothing is erased.
        auto files = SnapshotFolder(Dir.path());
        for (auto it = files.begin(); it != files.end();)
            it = it.key().endsWith(NewSuffix) ? files.erase(it) : std::next(it);
        return files;
    }
};

} // namespace

TEST_F(TransactionTest, TargetsStayInPlaceUntilTheCommit)
{
    WriteTestFile(P("a.ocx"), "old a");
    WriteTestFile(P("gone.ocx"), "gone", 0, true); // read-only
    const auto before = Installed();
    Replace(P("a.ocx"), "new a");
    Replace(P("fresh.ocx"), "fresh");
    PrepareReplace(P("gone.ocx"));
    PrepareReplace(P("never.ocx")); // missing: nothing recorded
    // Three records: the two ".~new" files and "gone.ocx.~del" for the existing file; never.ocx
    // does not exist, so PrepareReplace adds nothing for it.
    EXPECT_EQ(TUpdaterTransaction::GlobalInstance().Changes().Count(), 3);
    // While the files arrive the installation is the old one.
    EXPECT_EQ(Installed(), before);
    EXPECT_EQ(Commit(), QString());
    EXPECT_EQ(ReadTestFile(P("a.ocx")), "new a");
    EXPECT_EQ(ReadTestFile(P("fresh.ocx")), "fresh");
    // After the commit no temporary name, no journal and no partial journal is left, and the
    // read-only gone.ocx is removed as well.
    for (const char* left : {"a.ocx.~del", "a.ocx.~new", "fresh.ocx.~new", "fresh.ocx.~del", "gone.ocx",
                             "gone.ocx.~del", "updater.~jnl", "updater.~jnl.~part"})
        EXPECT_FALSE(Exists(P(left))) << left;
}

TEST_F(TransactionTest, CommitFlushesTheNewFilesThenWritesTheJournalThenMovesThenFlushesFolders)
{
    WriteTestFile(P("a.ocx"), "old a");
    WriteTestFile(P("sub/gone.ocx"), "gone");
    Replace(P("a.ocx"), "new a");
    PrepareReplace(P("sub/gone.ocx"));
    QStringList journalSeen;
    // OnChange runs before each disk change, so at the first rename the journal must already be
    // complete on disk in the Commit phase; only the entry of a.ocx, which has new content,
    // carries a true first flag.
    Guard.Ops->OnChange = [&](const QString& op, const QString& path) {
        if (op == "rename" && journalSeen.isEmpty()) {
            TJournal j;
            EXPECT_EQ(ReadJournal(Dir.path(), j), TJournalState::Read);
            EXPECT_EQ(j.Phase, TJournalPhase::Commit);
            EXPECT_EQ(j.Entries, (QList<TJournalEntry>{{true, true, P("a.ocx")}, {false, true, P("sub/gone.ocx")}}));
            journalSeen << path;
        }
    };
    ASSERT_EQ(Commit(), QString());
    const QString sync = "sync file system " + Dir.path();
    // Order checked: one file-system sync for all ".~new" files; the journal written to ".~part",
    // synced and swapped in, then its folder synced; target set aside, new file moved in, removed
    // file set aside; each touched folder synced; ".~del" files cleared and removed; the journal
    // removed last.
    const QStringList expected{sync, // every ".~new" on disk
                               "create " + P("updater.~jnl.~part"),
                               "write",
                               "sync " + P("updater.~jnl.~part"),
                               "replace " + P("updater.~jnl.~part"),
                               "sync folder " + Dir.path(), // the journal
                               "rename " + P("a.ocx"),
                               "rename " + P("a.ocx.~new"),
                               "rename " + P("sub/gone.ocx"),
                               "sync folder " + Dir.path(),
                               "sync folder " + P("sub"), // the moves on disk
                               "attributes " + P("a.ocx.~del"),
                               "remove " + P("a.ocx.~del"),
                               "attributes " + P("sub/gone.ocx.~del"),
                               "remove " + P("sub/gone.ocx.~del"),
                               "remove " + P("updater.~jnl")};
    EXPECT_EQ(Guard.Ops->Changes, expected);
    // journalSeen gates the check, so exactly one rename, the first, inspects the journal.
    EXPECT_EQ(journalSeen.size(), 1);
}

TEST_F(TransactionTest, RollbackBeforeCommitChangesNothingAndKeepsNewFiles)
{
    WriteTestFile(P("a.ocx"), "old a");
    WriteTestFile(P("gone.ocx"), "gone");
    const auto before = Installed();
    Replace(P("a.ocx"), "new a");
    PrepareReplace(P("gone.ocx"));
    TUpdaterTransaction::GlobalRollbackChanges();
    EXPECT_EQ(Installed(), before);
    // Rollback before the commit leaves the staged content in place instead of deleting it.
    EXPECT_EQ(ReadTestFile(P("a.ocx.~new")), "new a"); // kept for the next run
}

TEST_F(TransactionTest, RollbackAfterCommitMovesNewFilesBack)
{
    WriteTestFile(P("a.ocx"), "old a");
    Replace(P("a.ocx"), "new a");
    Replace(P("fresh.ocx"), "fresh");
    ASSERT_EQ(Commit(), QString());
    // The commit deleted a.ocx.~del; re-create the situation of a rollback
    // right after the moves by setting the old file aside again.
    WriteTestFile(P("a.ocx.~del"), "old a");
    // Each ".~del" goes back to its target and each moved file back to its ".~new" name; fresh.ocx
    // had no old file, so it simply disappears.
    TUpdaterTransaction::GlobalRollbackChanges();
    EXPECT_EQ(ReadTestFile(P("a.ocx")), "old a");
    EXPECT_EQ(ReadTestFile(P("a.ocx.~new")), "new a");
    EXPECT_FALSE(Exists(P("fresh.ocx")));
    EXPECT_EQ(ReadTestFile(P("fresh.ocx.~new")), "fresh");
}

TEST_F(TransactionTest, FailedCommitIsRolledBackAndRestoresEveryTarget)
{
    for (const char* f : {"a.ocx", "b.ocx", "c.ocx", "d.ocx"})
        WriteTestFile(P(f), QByteArray("old ") + f);
    const auto before = Installed();
    for (const char* f : {"a.ocx", "b.ocx", "c.ocx"})
        Replace(P(f), QByteArray("new ") + f);
    PrepareReplace(P("d.ocx"));
    // c.ocx cannot be moved into place: a.ocx and b.ocx are in place by then.
    Guard.Ops->FailRename = [&](const QString& from, const QString&) { return from == P("c.ocx.~new"); };
    // a.ocx and b.ocx have been moved by the time c.ocx fails; the message names the target, not
    // the ".~new" file.
    EXPECT_EQ(Commit(), "Не удалось скопировать файл: " + P("c.ocx") + " (Permission denied)");
    // Cleared so that the renames of the rollback itself succeed.
    Guard.Ops->FailRename = nullptr;
    TJournal journal;
    // A failed commit leaves its journal on disk for the rollback.
    ASSERT_EQ(ReadJournal(Dir.path(), journal), TJournalState::Read);
    Guard.Ops->OnChange = [&](const QString& op, const QString&) {
        // The rollback says so in the journal before it moves anything back.
        if (op == "rename") {
            TJournal j;
            ReadJournal(Dir.path(), j);
            EXPECT_EQ(j.Phase, TJournalPhase::Rollback);
        }
    };
    TUpdaterTransaction::GlobalRollbackChanges();
    // d.ocx, only set aside by PrepareReplace, is back too.
    EXPECT_EQ(Installed(), before);
    for (const char* f : {"a.ocx", "b.ocx", "c.ocx"})
        EXPECT_EQ(ReadTestFile(P(f) + NewSuffix), QByteArray("new ") + f) << f;
    EXPECT_FALSE(Exists(P("updater.~jnl")));
}

TEST_F(TransactionTest, UndeletableDelFileAfterTheMovesIsLeftNotRolledBack)
{
    for (const char* f : {"a.ocx", "b.ocx", "c.ocx"})
        WriteTestFile(P(f), QByteArray("old ") + f);
    for (const char* f : {"a.ocx", "b.ocx", "c.ocx"})
        Replace(P(f), QByteArray("new ") + f);
    Guard.Ops->FailClearReadOnly = [&](const QString& f) { return f == P("b.ocx.~del"); };
    // A ".~del" that cannot be cleared after every move does not fail the commit; only that one is
    // left behind.
    EXPECT_EQ(Commit(), QString()); // every new file is in place
    for (const char* f : {"a.ocx", "b.ocx", "c.ocx"})
        EXPECT_EQ(ReadTestFile(P(f)), QByteArray("new ") + f) << f;
    EXPECT_FALSE(Exists(P("a.ocx.~del")));
    EXPECT_FALSE(Exists(P("c.ocx.~del")));
    EXPECT_EQ(ReadTestFile(P("b.ocx.~del")), "old b.ocx");
    // The next update of b.ocx removes the stale ".~del" before setting b.ocx aside.
    Guard.Ops->FailClearReadOnly = nullptr;
    // A fresh transaction on the same folder, with the stale b.ocx.~del still present.
    TUpdaterTransaction::GlobalInitInstance(Dir.path());
    Replace(P("b.ocx"), "newer b");
    EXPECT_EQ(Commit(), QString());
    EXPECT_EQ(ReadTestFile(P("b.ocx")), "newer b");
    EXPECT_FALSE(Exists(P("b.ocx.~del")));
}

TEST_F(TransactionTest, LockedTargetIsTriedThreeTimesThenRefused)
{
    auto ui = std::make_shared<ScriptedUserInterface>();
    SetUserInterface(ui);
    WriteTestFile(P("locked.ocx"), "in use");
    WriteTestFile(P("locked.ocx.~del"), "stale", 0, true);
    int attempts = 0;
    Guard.Ops->FailRename = [&](const QString& from, const QString&) {
        // ++attempts is nonzero, so every rename of locked.ocx fails while the counter tracks the
        // tries.
        return from.endsWith(QLatin1String("/locked.ocx")) && ++attempts;
    };
    // The trailing slash here and the double slash below are normalised: messages and paths match
    // the single-slash P() form.
    TUpdaterTransaction::GlobalInitInstance(Dir.path() + QStringLiteral("/"));
    Replace(Dir.path() + QStringLiteral("//locked.ocx"), "new");
    // The wording differs from the failed move of a ".~new" file in the tests above and below.
    EXPECT_EQ(Commit(), "Не удалось обновить файл: " + P("locked.ocx") + " (Permission denied)");
    SetUserInterface(nullptr);
    EXPECT_EQ(attempts, 3);
    // One pause after each failed attempt, the last included, growing by 500 ms per attempt: 500,
    // 1000, 1500.
    EXPECT_EQ(Guard.Ops->Sleeps, (QList<int>{500, 1000, 1500}));
    // The windows catch up after each failed attempt, never during one.
    EXPECT_EQ(ui->KeepAlives(), 3);
    EXPECT_FALSE(Exists(P("locked.ocx.~del"))); // the stale one went first
    TUpdaterTransaction::GlobalRollbackChanges();
    // Rollback restores the untouched target and removes the journal.
    EXPECT_EQ(ReadTestFile(P("locked.ocx")), "in use");
    EXPECT_FALSE(Exists(P("updater.~jnl")));
}

TEST_F(TransactionTest, SecondAttemptSucceeds)
{
    WriteTestFile(P("busy.ocx"), "x");
    int attempts = 0;
    Guard.Ops->FailRename = [&](const QString& from, const QString&) {
        // Only the first rename of busy.ocx fails, so the retry succeeds after a single 500 ms
        // pause and the removal completes.
        return from == P("busy.ocx") && ++attempts == 1;
    };
    PrepareReplace(P("busy.ocx"));
    EXPECT_EQ(Commit(), QString());
    EXPECT_EQ(Guard.Ops->Sleeps, QList<int>{500});
    EXPECT_FALSE(Exists(P("busy.ocx")));
    EXPECT_FALSE(Exists(P("busy.ocx.~del")));
}

TEST_F(TransactionTest, StaleDelFileThatCannotBeClearedRaisesTheSystemError)
{
    WriteTestFile(P("t.ocx"), "x");
    WriteTestFile(P("t.ocx.~del"), "stale");
    Guard.Ops->FailClearReadOnly = [](const QString&) { return true; };
    PrepareReplace(P("t.ocx"));
    // The stale ".~del" is cleared before the target can be set aside, so the commit fails with
    // the system error text.
    EXPECT_EQ(Commit(), "Cannot change the attributes of \"" + P("t.ocx.~del") + "\": Permission denied");
    TUpdaterTransaction::GlobalRollbackChanges();
    EXPECT_EQ(ReadTestFile(P("t.ocx")), "x");
}

TEST_F(TransactionTest, FolderWhereTheFileShouldGoFailsWithItsReasonBeforeAnythingMoves)
{
    WriteTestFile(P("a.ocx"), "old a");
    WriteTestFile(P("Forms/inside.frm"), "a folder stands at the name");
    const auto before = Installed();
    Replace(P("a.ocx"), "new a");
    Replace(P("Forms"), "a file");
    // The directory's errno is reported; after rollback a.ocx is the old file again.
    EXPECT_EQ(Commit(), "Не удалось скопировать файл: " + P("Forms") + " (Is a directory)");
    TUpdaterTransaction::GlobalRollbackChanges();
    EXPECT_EQ(Installed(), before);
}

TEST_F(TransactionTest, NamesThatDifferOnlyInCaseAreTwoFiles)
{
    // Taken before the instance is re-created below and used only up to then.
    auto& t = TUpdaterTransaction::GlobalInstance();
    TUpdaterTransaction::GlobalAddChange(P("b.ocx.~new"), actCopy);
    TUpdaterTransaction::GlobalAddChange(P("B.OCX.~new"), actCopy);
    // b.ocx.~new and B.OCX.~new are distinct keys, so the count is 2 and the duplicate keeps
    // actCopy.
    TUpdaterTransaction::GlobalAddChange(P("b.ocx.~new"), actDelete); // same path: the first action stays
    ASSERT_EQ(t.Changes().Count(), 2);
    EXPECT_EQ(*t.Changes().GetData(t.Changes().IndexOf(P("b.ocx.~new"))), actCopy);
    EXPECT_EQ(TUpdaterTransaction::TargetOf(P("a.ocx.~new")), P("a.ocx"));

    // On disk: both are replaced by a commit and both come back by a rollback.
    TUpdaterTransaction::GlobalInitInstance(Dir.path());
    for (const char* f : {"x.ocx", "X.ocx", "y.ocx"})
        WriteTestFile(P(f), QByteArray("old ") + f);
    const auto before = Installed();
    for (const char* f : {"x.ocx", "X.ocx", "y.ocx"})
        Replace(P(f), QByteArray("new ") + f);
    Guard.Ops->FailRename = [&](const QString& from, const QString&) { return from == P("y.ocx.~new"); };
    // x.ocx and X.ocx are moved before y.ocx fails; rollback must restore both without mixing them
    // up.
    EXPECT_NE(Commit(), QString());
    TUpdaterTransaction::GlobalRollbackChanges();
    EXPECT_EQ(Installed(), before);
    Guard.Ops->FailRename = nullptr;
    // The same records are committed again: rollback kept every ".~new", so the retry finds its
    // files.
    EXPECT_EQ(Commit(), QString());
    for (const char* f : {"x.ocx", "X.ocx", "y.ocx"})
        EXPECT_EQ(ReadTestFile(P(f)), QByteArray("new ") + f) << f;
    // Only the three targets remain: no ".~new", ".~del" or journal.
    EXPECT_EQ(SnapshotFolder(Dir.path()).size(), 3);
}

TEST_F(TransactionTest, LinksPlantedAtTheTemporaryNamesAreNeverFollowed)
{
    QTemporaryDir outside;
    const QString secret = outside.filePath("secret");
    WriteTestFile(secret, "outside", 0, true); // read-only, outside the installation
    WriteTestFile(P("a.ocx"), "old a");
    // A link at the ".~del" name pointing to a read-only file outside the installation.
    ASSERT_EQ(::symlink(QFile::encodeName(secret).constData(), QFile::encodeName(P("a.ocx.~del")).constData()), 0);
    Replace(P("a.ocx"), "new a");
    EXPECT_EQ(Commit(), QString());
    EXPECT_EQ(ReadTestFile(P("a.ocx")), "new a");
    EXPECT_FALSE(Exists(P("a.ocx.~del")));
    EXPECT_EQ(ReadTestFile(secret), "outside");
    // The outside file keeps its content and its read-only bit, so clearing and removing ".~del"
    // acted on the link itself.
    EXPECT_EQ(QFileInfo(secret).permissions() & QFile::WriteOwner, 0);

    // A link that took the place of a finished ".~new" is not moved into place.
    TUpdaterTransaction::GlobalInitInstance(Dir.path());
    Replace(P("a.ocx"), "newer a");
    QFile::remove(P("a.ocx.~new"));
    ASSERT_EQ(::symlink(QFile::encodeName(secret).constData(), QFile::encodeName(P("a.ocx.~new")).constData()), 0);
    // A link standing where the ".~new" file should be is refused with EINVAL, and a.ocx keeps the
    // content of the earlier commit.
    EXPECT_EQ(Commit(), "Не удалось скопировать файл: " + P("a.ocx") + " (Invalid argument)");
    EXPECT_EQ(ReadTestFile(P("a.ocx")), "new a");
}

TEST_F(TransactionTest, LeavingItsScopeUncommittedRollsBack)
{
    for (const char* f : {"a.ocx", "b.ocx", "gone.ocx"})
        WriteTestFile(P(f), QByteArray("old ") + f);
    const auto before = Installed();
    {
        // A local transaction, separate from the global one opened in SetUp.
        TUpdaterTransaction transaction(Dir.path());
        for (const char* f : {"a.ocx", "b.ocx"}) {
            WriteTestFile(P(f) + NewSuffix, QByteArray("new ") + f);
            transaction.AddChange(P(f) + NewSuffix, actCopy);
        }
        transaction.PrepareReplace(P("gone.ocx"));
        // b.ocx cannot be moved into place: a.ocx is in place by then.
        Guard.Ops->FailRename = [&](const QString& from, const QString&) { return from == P("b.ocx.~new"); };
        EXPECT_THROW(transaction.CommitChanges(), ENError);
        Guard.Ops->FailRename = nullptr;
        EXPECT_EQ(ReadTestFile(P("a.ocx")), "new a.ocx");
    }
    EXPECT_EQ(Installed(), before);
    EXPECT_FALSE(Exists(P("updater.~jnl")));
    // A committed one is left as it is.
    {
        TUpdaterTransaction transaction(Dir.path());
        // a.ocx.~new exists again because the rollback above kept it, so this commit moves "new
        // a.ocx" into place.
        transaction.AddChange(P("a.ocx") + NewSuffix, actCopy);
        transaction.CommitChanges();
    }
    EXPECT_EQ(ReadTestFile(P("a.ocx")), "new a.ocx");
    EXPECT_FALSE(Exists(P("a.ocx.~new")));
}

TEST_F(TransactionTest, ChangeWithoutALiveTransactionIsRefused)
{
    WriteTestFile(P("gone.ocx"), "gone");
    TUpdaterTransaction::GlobalFreeInstance();
    struct Case {
        const char* name;
        std::function<void()> record;
        QString message;
    };
    // Committed with no changes, so any later recording hits the after-commit check.
    TUpdaterTransaction committed(Dir.path());
    committed.CommitChanges();
    const Case cases[] = {
        {"global change", [&] { TUpdaterTransaction::GlobalAddChange(P("x.~new"), actCopy); },
         "Assertion failure: change of \"" + P("x.~new") + "\" recorded without a transaction"},
        {"global replace", [&] { PrepareReplace(P("gone.ocx")); }, "Assertion failure: no update transaction is open"},
        {"change after the commit", [&] { committed.AddChange(P("x.~new"), actCopy); },
         "Assertion failure: change of \"" + P("x.~new") + "\" recorded after the commit"},
        {"replace after the commit", [&] { committed.PrepareReplace(P("gone.ocx")); },
         "Assertion failure: change of \"" + P("gone.ocx.~del") + "\" recorded after the commit"},
    };
    for (const Case& c : cases) {
        try {
            c.record();
            ADD_FAILURE() << c.name << ": no error";
        } catch (const EAssertionFailed& e) {
            EXPECT_EQ(e.Message(), c.message) << c.name;
        }
    }
    // A refused recording does not create the global transaction.
    EXPECT_FALSE(TUpdaterTransaction::GlobalExists());
    EXPECT_EQ(committed.Changes().Count(), 0);
    // The class operations on the global transaction create an empty one.
    TUpdaterTransaction::GlobalCommitChanges();
    EXPECT_TRUE(TUpdaterTransaction::GlobalExists());
    EXPECT_EQ(TUpdaterTransaction::GlobalInstance().Changes().Count(), 0);
    // gone.ocx survives since none of the refused calls recorded it.
    EXPECT_EQ(ReadTestFile(P("gone.ocx")), "gone");
}
