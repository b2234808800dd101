#include "client/updater/src/UpdaterTransaction.h"
#include "common/ENError.h"
#include "common/ScriptedUserInterface.h"
#include "support/UpdateFixture.h"

#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

bool Exists(const QString& p)
{
    return QFileInfo::exists(p);
}

class TransactionTest : public ::testing::Test {
protected:
    QTemporaryDir Dir;
    QString P(const char* name) const { return Dir.path() + QLatin1Char('/') + QString::fromUtf8(name); }
    TFileOpsGuard Guard;
    void SetUp() override { TUpdaterTransaction::GlobalInitInstance(); }
    void TearDown() override { TUpdaterTransaction::GlobalFreeInstance(); }

    // The engines' sequence for one replaced file: set aside, new content, record.
    void Replace(const QString& target, const QByteArray& content)
    {
        PrepareReplace(target);
        WriteTestFile(target + NewSuffix, content);
        TUpdaterTransaction::GlobalAddChange(target + NewSuffix, actCopy);
    }
};

} // namespace

TEST_F(TransactionTest, ReplaceAndRemoveCommit)
{
    WriteTestFile(P("a.ocx"), "old a");
    WriteTestFile(P("gone.ocx"), "gone", 0, true);   // read-only
    Replace(P("a.ocx"), "new a");
    Replace(P("fresh.ocx"), "fresh");                // no target yet: no ".~del"
    PrepareReplace(P("gone.ocx"));
    EXPECT_FALSE(Exists(P("fresh.ocx.~del")));
    EXPECT_EQ(ReadTestFile(P("gone.ocx.~del")), "gone");
    EXPECT_EQ(ReadTestFile(P("a.ocx.~del")), "old a");
    TUpdaterTransaction::GlobalCommitChanges();
    EXPECT_EQ(ReadTestFile(P("a.ocx")), "new a");
    EXPECT_EQ(ReadTestFile(P("fresh.ocx")), "fresh");
    for (const char* left : {"a.ocx.~del", "a.ocx.~new", "fresh.ocx.~new", "gone.ocx", "gone.ocx.~del"})
        EXPECT_FALSE(Exists(P(left))) << left;
}

TEST_F(TransactionTest, RollbackBeforeCommitRestoresTargetsAndKeepsNewFiles)
{
    WriteTestFile(P("a.ocx"), "old a");
    WriteTestFile(P("gone.ocx"), "gone");
    Replace(P("a.ocx"), "new a");
    PrepareReplace(P("gone.ocx"));
    TUpdaterTransaction::GlobalRollbackChanges();
    EXPECT_EQ(ReadTestFile(P("a.ocx")), "old a");
    EXPECT_EQ(ReadTestFile(P("gone.ocx")), "gone");
    EXPECT_EQ(ReadTestFile(P("a.ocx.~new")), "new a");   // kept for the next run
    EXPECT_FALSE(Exists(P("a.ocx.~del")));
}

TEST_F(TransactionTest, RollbackAfterCommitMovesNewFilesBack)
{
    WriteTestFile(P("a.ocx"), "old a");
    Replace(P("a.ocx"), "new a");
    Replace(P("fresh.ocx"), "fresh");
    TUpdaterTransaction::GlobalCommitChanges();
    // The commit deleted a.ocx.~del; re-create the situation of a rollback
    // right after the moves by setting the old file aside again.
    WriteTestFile(P("a.ocx.~del"), "old a");
    TUpdaterTransaction::GlobalRollbackChanges();
    EXPECT_EQ(ReadTestFile(P("a.ocx")), "old a");
    EXPECT_EQ(ReadTestFile(P("a.ocx.~new")), "new a");
    EXPECT_FALSE(Exists(P("fresh.ocx")));
    EXPECT_EQ(ReadTestFile(P("fresh.ocx.~new")), "fresh");
}

TEST_F(TransactionTest, FailedCommitIsRolledBackAndRestoresEveryTarget)
{
    for (const char* f : {"a.ocx", "b.ocx", "c.ocx"})
        WriteTestFile(P(f), QByteArray("old ") + f);
    for (const char* f : {"a.ocx", "b.ocx", "c.ocx"})
        Replace(P(f), QByteArray("new ") + f);
    // b.ocx cannot be moved into place: a.ocx is already in place by then.
    Guard.Ops->FailRename = [&](const QString& from, const QString&) { return from == P("b.ocx.~new"); };
    try {
        TUpdaterTransaction::GlobalCommitChanges();
        FAIL() << "commit succeeded";
    } catch (const ENError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Не удалось скопировать файл: ") + P("b.ocx"));
    }
    Guard.Ops->FailRename = nullptr;
    TUpdaterTransaction::GlobalRollbackChanges();
    for (const char* f : {"a.ocx", "b.ocx", "c.ocx"}) {
        EXPECT_EQ(ReadTestFile(P(f)), QByteArray("old ") + f) << f;
        EXPECT_EQ(ReadTestFile(P(f) + NewSuffix), QByteArray("new ") + f) << f;
        EXPECT_FALSE(Exists(P(f) + DelSuffix)) << f;
    }
}

TEST_F(TransactionTest, UndeletableDelFileAfterTheMovesIsLeftNotRolledBack)
{
    for (const char* f : {"a.ocx", "b.ocx", "c.ocx"})
        WriteTestFile(P(f), QByteArray("old ") + f);
    for (const char* f : {"a.ocx", "b.ocx", "c.ocx"})
        Replace(P(f), QByteArray("new ") + f);
    Guard.Ops->FailClearReadOnly = [&](const QString& f) { return f == P("b.ocx.~del"); };
    TUpdaterTransaction::GlobalCommitChanges();   // no error: every new file is in place
    for (const char* f : {"a.ocx", "b.ocx", "c.ocx"})
        EXPECT_EQ(ReadTestFile(P(f)), QByteArray("new ") + f) << f;
    EXPECT_FALSE(Exists(P("a.ocx.~del")));
    EXPECT_FALSE(Exists(P("c.ocx.~del")));
    EXPECT_EQ(ReadTestFile(P("b.ocx.~del")), "old b.ocx");
    // The next update of b.ocx removes the stale ".~del" first.
    Guard.Ops->FailClearReadOnly = nullptr;
    TUpdaterTransaction::GlobalInitInstance();
    Replace(P("b.ocx"), "newer b");
    EXPECT_EQ(ReadTestFile(P("b.ocx.~del")), "new b.ocx");
    TUpdaterTransaction::GlobalCommitChanges();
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
    Guard.Ops->FailRename = [&](const QString& from, const QString&) { return from.endsWith(QLatin1String("/locked.ocx")) && ++attempts; };
    try {
        PrepareReplace(Dir.path() + QStringLiteral("//locked.ocx"));
        FAIL() << "no error";
    } catch (const ENError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Не удалось обновить файл: ") + P("locked.ocx"));
    }
    SetUserInterface(nullptr);
    EXPECT_EQ(attempts, 3);
    EXPECT_EQ(Guard.Ops->Sleeps, (QList<int>{500, 1000, 1500}));
    EXPECT_FALSE(Exists(P("locked.ocx.~del")));   // the stale one went first
    EXPECT_EQ(TUpdaterTransaction::GlobalInstance().Changes().Count(), 0);
}

TEST_F(TransactionTest, SecondAttemptSucceeds)
{
    WriteTestFile(P("busy.ocx"), "x");
    int attempts = 0;
    Guard.Ops->FailRename = [&](const QString&, const QString&) { return ++attempts == 1; };
    PrepareReplace(P("busy.ocx"));
    EXPECT_EQ(Guard.Ops->Sleeps, QList<int>{500});
    EXPECT_TRUE(Exists(P("busy.ocx.~del")));
}

TEST_F(TransactionTest, StaleDelFileThatCannotBeClearedRaisesTheSystemError)
{
    WriteTestFile(P("t.ocx"), "x");
    WriteTestFile(P("t.ocx.~del"), "stale");
    Guard.Ops->FailClearReadOnly = [](const QString&) { return true; };
    EXPECT_THROW(PrepareReplace(P("t.ocx")), EOSError);
}

TEST_F(TransactionTest, ListsAreSortedCaseInsensitiveAndKeepTheFirstAction)
{
    auto& t = TUpdaterTransaction::GlobalInstance();
    TUpdaterTransaction::GlobalAddChange(P("b.ocx.~new"), actCopy);
    TUpdaterTransaction::GlobalAddChange(P("A.ocx.~new"), actCopy);
    TUpdaterTransaction::GlobalAddChange(P("B.OCX.~NEW"), actDelete);   // same path in other case
    TUpdaterTransaction::GlobalAddChange(P("a.ocx.~new"), actDelete);
    ASSERT_EQ(t.Changes().Count(), 2);
    EXPECT_EQ(t.Changes().Strings(0), P("A.ocx.~new"));
    EXPECT_EQ(*t.Changes().GetData(0), actCopy);
    EXPECT_EQ(*t.Changes().GetData(1), actCopy);
    EXPECT_EQ(TUpdaterTransaction::TargetOf(P("a.ocx.~new")), P("a.ocx"));
}

TEST(Transaction, ChangesWithoutGlobalTransactionAreIgnored)
{
    TUpdaterTransaction::GlobalFreeInstance();
    TUpdaterTransaction::GlobalAddChange(QStringLiteral("/x.~new"), actCopy);
    EXPECT_FALSE(TUpdaterTransaction::GlobalExists());
    TUpdaterTransaction::GlobalCommitChanges();   // creates an empty one
    EXPECT_TRUE(TUpdaterTransaction::GlobalExists());
    EXPECT_EQ(TUpdaterTransaction::GlobalInstance().Changes().Count(), 0);
    TUpdaterTransaction::GlobalFreeInstance();
}
