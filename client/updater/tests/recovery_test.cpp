// Recovery at start-up from the states an interrupted commit, rollback or
// earlier version can leave: each file of a journal in each of its steps.
#include "client/updater/engine/UpdateJournal.h"
#include "client/updater/engine/UpdateRecovery.h"
#include "client/updater/engine/UpdaterTransaction.h"
#include "support/UpdateFixture.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using Files = QMap<QString, QByteArray>;

// Reduces a snapshot to path and content, dropping times and modes, so the steps compare only what
// each file holds; paths are relative to ARoot, as "sub/new.ocx".
Files Contents(const QString& ARoot)
{
    Files result;
    const auto snapshot = SnapshotFolder(ARoot);
    for (auto it = snapshot.begin(); it != snapshot.end(); ++it)
        result.insert(it.key(), it.value().Content);
    return result;
}

// Any file missing from expected, the journal files included, must be gone after recovery, since
// whole maps are compared.
struct TStep {
    const char* name;
    Files disk;     // what the folder holds when the run ends
    Files expected; // after recovery
};

class RecoveryTest : public ::testing::Test {
protected:
    QTemporaryDir Dir;
    QString P(const QString& name) const { return Dir.path() + QLatin1Char('/') + name; }
    void Plant(const Files& files)
    {
        for (auto it = files.begin(); it != files.end(); ++it)
            WriteTestFile(P(it.key()), it.value());
    }
    // Removes every file a previous step planted, any journal included, so each step starts from
    // its own disk state; emptied folders such as sub stay, which Contents cannot see.
    void Clear()
    {
        for (const QString& name : Contents(Dir.path()).keys())
            QFile::remove(P(name));
    }
    // The three entries mirror Old and New below: a.ocx is in both installations, sub/new.ocx only
    // in the new one and gone.ocx only in the old one. ASSERT_TRUE here ends only this helper, not
    // the calling test.
    void Journal(TJournalPhase phase)
    {
        TJournal j{phase, {{true, true, P("a.ocx")}, {true, false, P("sub/new.ocx")}, {false, true, P("gone.ocx")}}};
        ASSERT_TRUE(WriteJournal(Dir.path(), j));
    }
};

// Old installation: a.ocx "old", gone.ocx "gone"; new: a.ocx "new", sub/new.ocx "fresh".
const Files Old{{"a.ocx", "old"}, {"gone.ocx", "gone"}};
const Files New{{"a.ocx", "new"}, {"sub/new.ocx", "fresh"}};
// The old installation with finished copies beside it under ".~new": the state before a commit's
// first move and the one a rollback returns to.
const Files OldWithNewFiles{
    {"a.ocx", "old"}, {"gone.ocx", "gone"}, {"a.ocx.~new", "new"}, {"sub/new.ocx.~new", "fresh"}};

} // namespace

TEST_F(RecoveryTest, InterruptedCommitIsCompleted)
{
    // The commit's steps in order: set aside a.ocx, move a.ocx.~new, move
    // sub/new.ocx.~new, set aside gone.ocx, delete the ".~del" files.
    const TStep steps[] = {
        {"nothing moved yet", OldWithNewFiles, New},
        {"a.ocx set aside",
         {{"a.ocx.~del", "old"}, {"a.ocx.~new", "new"}, {"sub/new.ocx.~new", "fresh"}, {"gone.ocx", "gone"}},
         New},
        {"a.ocx in place",
         {{"a.ocx.~del", "old"}, {"a.ocx", "new"}, {"sub/new.ocx.~new", "fresh"}, {"gone.ocx", "gone"}},
         New},
        {"new.ocx in place",
         {{"a.ocx.~del", "old"}, {"a.ocx", "new"}, {"sub/new.ocx", "fresh"}, {"gone.ocx", "gone"}},
         New},
        {"gone.ocx set aside",
         {{"a.ocx.~del", "old"}, {"a.ocx", "new"}, {"sub/new.ocx", "fresh"}, {"gone.ocx.~del", "gone"}},
         New},
        {"one .~del deleted", {{"a.ocx", "new"}, {"sub/new.ocx", "fresh"}, {"gone.ocx.~del", "gone"}}, New},
        {"all deleted", New, New},
        {"a stale .~del beside an untouched target",
         {{"a.ocx", "old"},
          {"a.ocx.~del", "stale"},
          {"a.ocx.~new", "new"},
          {"sub/new.ocx.~new", "fresh"},
          {"gone.ocx", "gone"}},
         New},
    };
    for (const TStep& s : steps) {
        Clear();
        Plant(s.disk);
        Journal(TJournalPhase::Commit);
        // Planted after the journal, the partial journal file must not stand in for the complete
        // one, and it must be gone afterwards.
        WriteTestFile(P("updater.~jnl.~part"), "a half-written journal of a later commit");
        // Because the phase is Commit, every step is carried forward to New, even the one where
        // nothing had moved; in the last step the stale ".~del" is discarded, not restored.
        EXPECT_TRUE(RecoverInterruptedUpdate(Dir.path())) << s.name;
        EXPECT_EQ(Contents(Dir.path()), s.expected) << s.name;
        // Again: nothing left to do.
        EXPECT_TRUE(RecoverInterruptedUpdate(Dir.path())) << s.name;
        // The second run finds no journal and must leave the folder as it is.
        EXPECT_EQ(Contents(Dir.path()), s.expected) << s.name;
    }
}

TEST_F(RecoveryTest, InterruptedRollbackIsCompleted)
{
    // Recovery puts back the set-aside files and moves sub/new.ocx back to its ".~new" name,
    // keeping every downloaded copy instead of deleting it.
    const TStep steps[] = {
        {"everything moved",
         {{"a.ocx.~del", "old"}, {"a.ocx", "new"}, {"sub/new.ocx", "fresh"}, {"gone.ocx.~del", "gone"}},
         OldWithNewFiles},
        {"a.ocx moved back",
         {{"a.ocx.~del", "old"}, {"a.ocx.~new", "new"}, {"sub/new.ocx", "fresh"}, {"gone.ocx.~del", "gone"}},
         OldWithNewFiles},
        {"a.ocx back",
         {{"a.ocx", "old"}, {"a.ocx.~new", "new"}, {"sub/new.ocx", "fresh"}, {"gone.ocx.~del", "gone"}},
         OldWithNewFiles},
        {"new.ocx moved back",
         {{"a.ocx", "old"}, {"a.ocx.~new", "new"}, {"sub/new.ocx.~new", "fresh"}, {"gone.ocx.~del", "gone"}},
         OldWithNewFiles},
        {"all back", OldWithNewFiles, OldWithNewFiles},
    };
    for (const TStep& s : steps) {
        Clear();
        Plant(s.disk);
        Journal(TJournalPhase::Rollback);
        EXPECT_TRUE(RecoverInterruptedUpdate(Dir.path())) << s.name;
        EXPECT_EQ(Contents(Dir.path()), s.expected) << s.name;
    }
}

TEST_F(RecoveryTest, DelFilesThatNoJournalExplains)
{
    QTemporaryDir outside;
    const QString secret = outside.filePath(QStringLiteral("secret"));
    WriteTestFile(secret, "outside", 0, true);
    Plant({{"a.ocx", "current"},
           {"a.ocx.~del", "stale"},                                // its file is there: deleted
           {"deep/x/y/b.dat.~del", "set aside before a download"}, // its file is missing: put back
           {"c.ocx.~new", "finished download"},                    // kept for reuse
           {"e.ocx.~new.~part", "half a download"}});              // worth nothing
    ::chmod(QFile::encodeName(P("a.ocx.~del")).constData(), 0444);
    // The link is named like a set-aside file and points at a read-only file in another folder.
    ASSERT_EQ(::symlink(QFile::encodeName(secret).constData(), QFile::encodeName(P("d.ocx.~del")).constData()), 0);
    // With no journal, each ".~del" is judged alone: removed when its file exists, even when
    // read-only, and renamed back when the file is missing.
    EXPECT_TRUE(RecoverInterruptedUpdate(Dir.path()));
    EXPECT_EQ(Contents(Dir.path()), (Files{{"a.ocx", "current"},
                                           {"deep/x/y/b.dat", "set aside before a download"},
                                           {"c.ocx.~new", "finished download"}}));
    EXPECT_FALSE(QFileInfo(P("d.ocx")).isSymLink()); // a link is removed, never put in place
    // exists follows the link to the file outside, so isSymLink is needed to see that the link
    // itself is gone.
    EXPECT_FALSE(QFileInfo::exists(P("d.ocx.~del")) || QFileInfo(P("d.ocx.~del")).isSymLink());
    EXPECT_EQ(ReadTestFile(secret), "outside");
    // The target was written read-only; write permission still being off shows no mode was changed
    // through the link.
    EXPECT_EQ(QFileInfo(secret).permissions() & QFile::WriteOwner, 0);
}

TEST_F(RecoveryTest, DamagedJournalIsRemoved)
{
    // A journal file the recovery cannot use is removed, the file it names stays as found, and
    // recovery still reports success.
    Plant({{"a.ocx", "old"}, {"updater.~jnl", "ostrel-updater-journal 1\nphase commit\ncopy 1 a.ocx\n"}});
    EXPECT_TRUE(RecoverInterruptedUpdate(Dir.path()));
    EXPECT_EQ(Contents(Dir.path()), (Files{{"a.ocx", "old"}}));
}

TEST_F(RecoveryTest, JournalKeepsNamesWithBlanksAndLineBreaks)
{
    // Names with a blank, a line break and a percent sign, and a path outside the folder, must
    // read back equal; the write gets the folder with a trailing slash, the read without.
    const TJournal j{
        TJournalPhase::Rollback,
        {{true, false, P("with blank/a\nb.ocx")}, {false, true, P("100%.ocx")}, {false, true, "/elsewhere/x"}}};
    ASSERT_TRUE(WriteJournal(Dir.path() + QStringLiteral("/"), j));
    TJournal read;
    ASSERT_EQ(ReadJournal(Dir.path(), read), TJournalState::Read);
    EXPECT_EQ(read, j);
    EXPECT_FALSE(QFileInfo::exists(P("updater.~jnl.~part")));
}

TEST_F(RecoveryTest, RenameThatFailsKeepsTheJournalForTheNextStart)
{
    TFileOpsGuard guard;
    Plant({{"a.ocx.~del", "old"}, {"a.ocx.~new", "new"}, {"sub/new.ocx.~new", "fresh"}, {"gone.ocx", "gone"}});
    Journal(TJournalPhase::Commit);
    // Fails moving a.ocx's new copy into place after a.ocx was already set aside, so recovery
    // stops part way.
    guard.Ops->FailRename = [&](const QString& from, const QString&) { return from == P("a.ocx.~new"); };
    EXPECT_FALSE(RecoverInterruptedUpdate(Dir.path()));
    EXPECT_TRUE(QFileInfo::exists(P("updater.~jnl")));
    EXPECT_TRUE(QFileInfo::exists(P("a.ocx.~del"))); // still explained by the journal
    guard.Ops->FailRename = nullptr;
    // With the hook cleared, the kept journal carries the commit through to New and is then
    // removed.
    EXPECT_TRUE(RecoverInterruptedUpdate(Dir.path()));
    EXPECT_EQ(Contents(Dir.path()), New);
}
