/*
 * Drives TUpdateFromShare against the installation and share that TUpdateFixture builds, checking
 * results with CheckUpdated or by comparing folder snapshots taken before and after. The guard's
 * Ops hooks count copies, inject rename and copy failures or react to each change for the rest of
 * the test unless cleared. A failing run is expected to leave the installation as it was apart
 * from ".~new" copies kept for reuse, which several tests strip from the snapshot before
 * comparing. Global state such as the user interface, GuiReady and the session-end request is
 * reset within the test that sets it.
 */
#include "client/updater/engine/ProgramSettings.h"
#include "client/updater/engine/SessionEnd.h"
#include "client/updater/engine/UpdateFromShare.h"
#include "common/ENError.h"
#include "common/ScriptedUserInterface.h"
#include "support/UpdateFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class ShareUpdateTest : public ::testing::Test {
protected:
    TUpdateFixture F;
    TFileOpsGuard Guard;

    // An empty share selects the fixture's share folder.
    std::shared_ptr<TUpdateFromShare> Engine(const QString& share = QString())
    {
        return std::make_shared<TUpdateFromShare>(share.isEmpty() ? F.Share : share, false, F.Exe,
                                                  TUpdateFixture::ResData());
    }
    // Runs the update and returns the error text, or empty.
    QString Update(const std::shared_ptr<TUpdateFromShare>& engine)
    {
        try {
            engine->UpdateResources(TUpdateFixture::UpdatedResources());
            return QString();
        } catch (const Exception& e) {
            return e.Message();
        }
    }
};

} // namespace

TEST_F(ShareUpdateTest, UpdatesTheInstallationFromTheShare)
{
    IUpdateEnginePtr engine = Engine();
    QStringList names;
    engine->GetResourceNames(names);
    // DOCS, with REQUIRED "0", is not among the names; CLIENT precedes UPDATER as in the
    // description.
    EXPECT_EQ(names, (QStringList{"CLIENT", "UPDATER"}));
    EXPECT_TRUE(engine->IsUpdateNeeded());
    engine->UpdateResources(names);
    EXPECT_EQ(F.CheckUpdated(), QString());
    // False even though the fixture's case-3 components still differ in content: equal size and
    // time count as up to date.
    EXPECT_FALSE(engine->IsUpdateNeeded());
    // Read-only files stay read-only when the share's copy is.
    EXPECT_EQ(QFileInfo(F.Exe + QStringLiteral("Comp004.ocx")).permissions() & QFile::WriteOwner, QFile::WriteOwner);
}

TEST_F(ShareUpdateTest, SecondRunChangesNothing)
{
    auto engine = Engine();
    ASSERT_EQ(Update(engine), QString());
    const auto before = SnapshotFolder(F.Exe);
    int copies = 0;
    Guard.Ops->BeforeCopy = [&](const QString&) { ++copies; };
    ASSERT_EQ(Update(engine), QString());
    EXPECT_EQ(copies, 0);
    // Snapshots hold content, time and mode, so the second run must not even rewrite an equal
    // file.
    EXPECT_EQ(SnapshotFolder(F.Exe), before);
}

TEST_F(ShareUpdateTest, ReportsEachFileThroughTheProgressWindow)
{
    auto ui = std::make_shared<ScriptedUserInterface>();
    SetUserInterface(ui);
    // The interface and GuiReady are global; both are reset before the ASSERT below so that a
    // failure cannot leave them set for later tests.
    GuiReady = true;
    const QString error = Update(Engine());
    GuiReady = false;
    SetUserInterface(nullptr);
    ASSERT_EQ(error, QString());
    const QStringList texts = ui->ProgressTexts();
    ASSERT_FALSE(texts.isEmpty());
    EXPECT_EQ(texts.first(), QStringLiteral("Процесс обновления.."));
    EXPECT_TRUE(texts.contains(QStringLiteral("Копируется файл: CORVANE")));
    // Paths appear with backslashes and in the share's spelling, Reports rather than the local
    // reports.
    EXPECT_TRUE(texts.contains(QStringLiteral("Копируется файл: Reports\\list0.frx")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Удаляется файл: Gone0.OCX")));
    // Exactly one text per file: equal files and DOCS files produce no progress text.
    EXPECT_EQ(texts.size(), 1 + F.ExpectCopied.size() + F.ExpectDeleted.size());
    // Copies come before deletions.
    EXPECT_LT(texts.indexOf(QStringLiteral("Копируется файл: Lib\\f\\data9.dat")),
              texts.indexOf(QStringLiteral("Удаляется файл: Gone0.OCX")));
}

TEST_F(ShareUpdateTest, ShareWithoutServerInterfaceLibraryIsRefused)
{
    QFile::remove(F.Share + QStringLiteral("/hostbridge.so"));
    const auto before = SnapshotFolder(F.Exe);
    EXPECT_EQ(Update(Engine()), QStringLiteral("Папка: %1 не содержит необходимых файлов.").arg(F.Share));
    // The missing library makes IsUpdateNeeded raise ENError as well.
    EXPECT_THROW(Engine()->IsUpdateNeeded(), ENError);
    EXPECT_EQ(SnapshotFolder(F.Exe), before);
}

TEST_F(ShareUpdateTest, MissingShareOrNoMatchingFilesAreRefused)
{
    const QString missing = F.Dir.path() + QStringLiteral("/nowhere/");
    // The message names the path without its trailing slash.
    EXPECT_EQ(Update(Engine(missing)),
              QStringLiteral("Указанный путь: %1 не доступен. ").arg(F.Dir.path() + QStringLiteral("/nowhere")));
    const QString bare = F.Dir.path() + QStringLiteral("/bare");
    WriteTestFile(bare + QStringLiteral("/HOSTBRIDGE.SO"), "bridge"); // any case
    // The library check accepts the upper-case name, so the refusal below comes from no share file
    // matching CLIENT's masks.
    auto engine = std::make_shared<TUpdateFromShare>(bare, true, F.Exe, TUpdateFixture::ResData());
    try {
        engine->UpdateResources({QStringLiteral("CLIENT")});
        FAIL() << "no error";
    } catch (const ENError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Папка: %1 не содержит необходимых файлов.").arg(bare));
    }
}

TEST_F(ShareUpdateTest, OtherResourcesAreNotTouched)
{
    auto engine = Engine();
    const auto before = SnapshotFolder(F.Exe);
    // UPDATER's files are equal on both sides, and CLIENT's differing files must not be touched
    // when only UPDATER is asked for.
    engine->UpdateResources({QStringLiteral("UPDATER")}); // equal on both sides
    EXPECT_EQ(SnapshotFolder(F.Exe), before);
}

TEST_F(ShareUpdateTest, ShareVanishingMidUpdateRollsEverythingBack)
{
    const auto before = SnapshotFolder(F.Exe);
    int copies = 0;
    Guard.Ops->BeforeCopy = [&](const QString&) {
        // Removes the share just before the 40th copy, so that copy and every later one fails in
        // the middle of the run.
        if (++copies == 40)
            QDir(F.Share).removeRecursively();
    };
    const QString error = Update(Engine());
    EXPECT_TRUE(error.startsWith(QStringLiteral("Не удалось обновить файл: "))) << error.toStdString();
    // Copies finished before the failure stay as ".~new" files for reuse; everything else, times
    // and modes included, must match the starting snapshot.
    auto after = SnapshotFolder(F.Exe);
    // Only the ".~new" files of the copies that were done remain beside the files.
    for (auto it = after.begin(); it != after.end();)
        it = it.key().endsWith(QLatin1String(".~new")) ? after.erase(it) : std::next(it);
    EXPECT_EQ(after, before);
}

TEST_F(ShareUpdateTest, TargetThatCannotBeRenamedRollsBack)
{
    const auto before = SnapshotFolder(F.Exe);
    Guard.Ops->FailRename = [&](const QString& from, const QString&) {
        // list30.frx is one of the differing reports, 30 being a multiple of 3, so the commit has
        // to set it aside.
        return from == F.Exe + QStringLiteral("reports/list30.frx");
    };
    EXPECT_EQ(Update(Engine()), QStringLiteral("Не удалось обновить файл: ") + F.Exe +
                                    QStringLiteral("reports/list30.frx (Permission denied)"));
    // Three sleeps are recorded before the error is reported.
    EXPECT_EQ(Guard.Ops->Sleeps.size(), 3);
    auto after = SnapshotFolder(F.Exe);
    for (auto it = after.begin(); it != after.end();)
        it = it.key().endsWith(QLatin1String(".~new")) ? after.erase(it) : std::next(it);
    EXPECT_EQ(after, before);
}

TEST_F(ShareUpdateTest, NewFilesOfAFailedRunAreReused)
{
    Guard.Ops->FailRename = [&](const QString& from, const QString&) {
        return from == F.Exe + QStringLiteral("UPDATER"); // fails in the commit, every copy done
    };
    // UPDATER is made to differ so the commit has it to move, and it joins the files CheckUpdated
    // expects to be copied.
    WriteTestFile(F.Share + QStringLiteral("/UPDATER"), "updater v2", 1700000000);
    F.ExpectCopied.append(QStringLiteral("UPDATER"));
    ASSERT_NE(Update(Engine()), QString());
    // The failed commit kept its finished copies.
    ASSERT_TRUE(QFileInfo::exists(F.Exe + QStringLiteral("CORVANE.~new")));
    // One ".~new" no longer equals its source: only that one is copied again.
    WriteTestFile(F.Share + QStringLiteral("/Comp001.ocx"), "component 1 v3.1", 1700000000);
    Guard.Ops->FailRename = nullptr;
    QStringList copied;
    Guard.Ops->BeforeCopy = [&](const QString& source) { copied << QFileInfo(source).fileName(); };
    ASSERT_EQ(Update(Engine()), QString());
    // Comp001.ocx's kept copy now differs in size from the changed share file, so it alone is
    // copied; every other ".~new" goes into place as it is.
    EXPECT_EQ(copied, QStringList{"Comp001.ocx"});
    EXPECT_EQ(F.CheckUpdated(), QString());
}

TEST_F(ShareUpdateTest, DiskFillingUpWhileCopyingRollsBack)
{
    // A small file system of its own for the installation, where root may mount one.
    const QString mnt = F.Dir.path() + QStringLiteral("/small");
    QDir().mkpath(mnt);
    // Mounting needs privileges; without them the test is skipped rather than failed.
    if (::mount("tmpfs", QFile::encodeName(mnt).constData(), "tmpfs", 0, "size=256k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    // Detaches the mount on every exit from the test, including the early return of FAIL below.
    struct Unmount {
        QString path;
        ~Unmount() { ::umount2(QFile::encodeName(path).constData(), MNT_DETACH); }
    } unmount{mnt};
    const QString exe = mnt + QStringLiteral("/client/");
    WriteTestFile(exe + QStringLiteral("CORVANE"), "client v1", 1600000000);
    WriteTestFile(exe + QStringLiteral("small.ocx"), "old", 1600000000);
    WriteTestFile(F.Share + QStringLiteral("/small.ocx"), "new", 1700000000);
    // 1 MiB cannot fit in the 256 KiB file system, so copying big.ocx runs out of space.
    WriteTestFile(F.Share + QStringLiteral("/big.ocx"), QByteArray(1 << 20, 'b'), 1700000000);
    const auto before = SnapshotFolder(exe);
    auto engine = std::make_shared<TUpdateFromShare>(F.Share, false, exe, TUpdateFixture::ResData());
    try {
        engine->UpdateResources({QStringLiteral("CLIENT")});
        FAIL() << "no error";
    } catch (const ENError& e) {
        // ENOSPC from the real copy is reported with the file's name relative to the installation.
        EXPECT_EQ(e.Message(), QStringLiteral("Не удалось обновить файл: big.ocx (No space left on device)"));
    }
    EXPECT_FALSE(QFileInfo::exists(exe + QStringLiteral("big.ocx.~new"))); // no partial copy
    auto after = SnapshotFolder(exe);
    for (auto it = after.begin(); it != after.end();)
        it = it.key().endsWith(QLatin1String(".~new")) ? after.erase(it) : std::next(it);
    EXPECT_EQ(after, before);
}

TEST_F(ShareUpdateTest, BrokenDescriptionIsReportedBeforeAnyChange)
{
    const auto before = SnapshotFolder(F.Exe);
    auto engine = std::make_shared<TUpdateFromShare>(
        F.Share, false, F.Exe,
        QStringLiteral("<R><RESOURCE><RESOURCE NAME=\"CLIENT\" REQUIRED=\"1\"/></RESOURCE></R>"));
    EXPECT_EQ(Update(engine), QStringLiteral("XML format error: child node with name \"ITEM\" not found"));
    auto slash = std::make_shared<TUpdateFromShare>(
        F.Share, false, F.Exe,
        QStringLiteral("<R><RESOURCE><RESOURCE NAME=\"CLIENT\" REQUIRED=\"1\"><ITEM><ITEM PATH=\"\\*.OCX\"/></ITEM>"
                       "</RESOURCE></RESOURCE></R>"));
    // A mask that starts with a backslash is refused as a search pattern.
    EXPECT_TRUE(Update(slash).startsWith(QStringLiteral("Invalid search pattern")));
    EXPECT_EQ(SnapshotFolder(F.Exe), before);
}

TEST_F(ShareUpdateTest, ShareFileNamedLikeAPathOutsideIsRefused)
{
    // A Linux file name may hold backslashes; as a wire path it must not
    // climb out of the installation.
    WriteTestFile(F.Share + QStringLiteral("/..\\..\\evil.ocx"), "evil", 1700000000);
    const auto before = SnapshotFolder(F.Exe);
    // The run is refused, and neither parent folder the name's two ".." parts would reach receives
    // evil.ocx.
    EXPECT_TRUE(Update(Engine()).startsWith(QStringLiteral("Invalid file path")));
    auto after = SnapshotFolder(F.Exe);
    for (auto it = after.begin(); it != after.end();)
        it = it.key().endsWith(QLatin1String(".~new")) ? after.erase(it) : std::next(it);
    EXPECT_EQ(after, before);
    EXPECT_FALSE(QFileInfo::exists(F.Dir.path() + QStringLiteral("/evil.ocx")));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(F.Dir.path()).path() + QStringLiteral("/evil.ocx")));
}

TEST_F(ShareUpdateTest, HostileNameFailsTheUpdateBeforeAnyFileIsCopied)
{
    // Sorted after every other file of the share.
    WriteTestFile(F.Share + QStringLiteral("/zz\\..\\..\\evil.ocx"), "evil", 1700000000);
    const auto before = SnapshotFolder(F.Exe);
    int copies = 0;
    Guard.Ops->BeforeCopy = [&](const QString&) { ++copies; };
    // Every share name is checked before the first copy, so the hostile name fails the run though
    // it would be reached last.
    EXPECT_EQ(Update(Engine()), QStringLiteral("Invalid file path \"zz\\..\\..\\evil.ocx\": relative part"));
    EXPECT_EQ(copies, 0);
    EXPECT_EQ(SnapshotFolder(F.Exe), before);
}

TEST_F(ShareUpdateTest, TwoSpellingsOfANewFolderOnTheShareBecomeOneLocalFolder)
{
    WriteTestFile(F.Share + QStringLiteral("/Lib/NewF/n1.dat"), "n1", 1700000000);
    WriteTestFile(F.Share + QStringLiteral("/Lib/NEWF/n2.dat"), "n2", 1700000000);
    ASSERT_EQ(Update(Engine()), QString());
    // Qt name filters ignore case by default, so this lists every spelling of the folder: exactly
    // one, NewF, must exist.
    EXPECT_EQ(QDir(F.Exe + QStringLiteral("Lib")).entryList({QStringLiteral("newf")}, QDir::Dirs), QStringList{"NewF"});
    EXPECT_EQ(ReadTestFile(F.Exe + QStringLiteral("Lib/NewF/n1.dat")), "n1");
    EXPECT_EQ(ReadTestFile(F.Exe + QStringLiteral("Lib/NewF/n2.dat")), "n2");
    // A fresh engine sees nothing to do, so both spellings are compared as the one local folder.
    EXPECT_FALSE(Engine()->IsUpdateNeeded());
}

TEST(ShareEngine, EngineParamsAreUnquoted)
{
    QTemporaryDir dir;
    IUpdateEnginePtr engine = std::make_shared<TUpdateFromShare>(dir.path() + QStringLiteral("/my share//"), true,
                                                                 dir.path(), TUpdateFixture::ResData());
    QString text;
    engine->GetEngineParams(text);
    // Trailing slashes are dropped and the blank is not quoted.
    EXPECT_EQ(text, QStringLiteral("/UPDATESHAREPATH:") + dir.path() + QStringLiteral("/my share"));
}

TEST_F(ShareUpdateTest, LeftoversUnderWildcardMasksNeitherPoisonNorAreLost)
{
    // What an interrupted run leaves below a mask of wildcards: a finished
    // copy, a partial one, a file set aside and the journal's temporary file.
    const QString res = QStringLiteral(
        "<R><RESOURCE><RESOURCE NAME=\"ALL\" REQUIRED=\"1\"><ITEM><ITEM PATH=\"Lib\\*\\*\"/><ITEM PATH=\"*\"/>"
        "</ITEM></RESOURCE></RESOURCE></R>");
    const QString finished = F.Exe + QStringLiteral("Lib/a/data0.dat.~new");
    ASSERT_TRUE(QFile::copy(F.Share + QStringLiteral("/Lib/a/data0.dat"), finished));
    // Given the share file's time so that size and time match and the finished copy counts as
    // done.
    SetTestMTime(finished, 1700000000);
    WriteTestFile(F.Exe + QStringLiteral("Lib/b/data10.dat.~new"), "lib"); // partial
    WriteTestFile(F.Exe + QStringLiteral("Lib/c/data1.dat.~del"), "set aside by an older run");
    WriteTestFile(F.Exe + QStringLiteral("updater.~jnl.~part"), "half a journal");
    WriteTestFile(F.Exe + QStringLiteral("Lib/d/data3.dat.~new.~part"), "half a copy");
    QStringList copied;
    // Records share-relative paths by cutting off the share folder and its slash.
    Guard.Ops->BeforeCopy = [&](const QString& source) { copied << source.mid(F.Share.size() + 1); };
    auto engine = std::make_shared<TUpdateFromShare>(F.Share, false, F.Exe, res);
    engine->UpdateResources({QStringLiteral("ALL")});
    EXPECT_FALSE(copied.contains(QStringLiteral("Lib/a/data0.dat")));
    // data10.dat.~new holds "lib", not the share's text, so it is copied again.
    EXPECT_TRUE(copied.contains(QStringLiteral("Lib/b/data10.dat")));
    EXPECT_EQ(ReadTestFile(F.Exe + QStringLiteral("Lib/a/data0.dat")),
              ReadTestFile(F.Share + QStringLiteral("/Lib/a/data0.dat")));
    EXPECT_EQ(ReadTestFile(F.Exe + QStringLiteral("Lib/b/data10.dat")), "lib v2 10");
    // The present data1.dat keeps its own content; the older run's set-aside copy does not replace
    // it.
    EXPECT_EQ(ReadTestFile(F.Exe + QStringLiteral("Lib/c/data1.dat")), "lib 1");
    // The leftovers under the "*" mask leave no further update to do.
    EXPECT_FALSE(engine->IsUpdateNeeded());
}

TEST_F(ShareUpdateTest, CopiesKeepTheShareFilesModes)
{
    struct Case {
        const char* name;
        unsigned share;
        unsigned local;
    }; // local 0: a new file
    // Modes both widen and narrow, and a new file takes the share's mode.
    const Case cases[] = {{"prog.ocx", 0755, 0644}, {"plain.ocx", 0644, 0755}, {"private.ocx", 0640, 0}};
    for (const Case& c : cases) {
        WriteTestFile(F.Share + QLatin1Char('/') + c.name, "v2", 1700000000);
        ::chmod(QFile::encodeName(F.Share + QLatin1Char('/') + c.name).constData(), c.share);
        if (c.local) {
            WriteTestFile(F.Exe + c.name, "v1", 1600000000);
            ::chmod(QFile::encodeName(F.Exe + c.name).constData(), c.local);
        }
    }
    ASSERT_EQ(Update(Engine()), QString());
    for (const Case& c : cases)
        EXPECT_EQ(SnapshotFolder(F.Exe).value(c.name).Mode, c.share) << c.name;
}

TEST_F(ShareUpdateTest, LinkPlantedAtANewFileNameIsReplacedNotWrittenThrough)
{
    QTemporaryDir outside;
    const QString secret = outside.filePath(QStringLiteral("secret"));
    WriteTestFile(secret, "outside");
    ASSERT_EQ(::symlink(QFile::encodeName(secret).constData(), QFile::encodeName(F.Exe + "CORVANE.~new").constData()),
              0);
    ASSERT_EQ(Update(Engine()), QString());
    EXPECT_EQ(ReadTestFile(secret), "outside");
    EXPECT_EQ(ReadTestFile(F.Exe + QStringLiteral("CORVANE")), "client v2 with more");
    EXPECT_EQ(QFileInfo(F.Exe + QStringLiteral("CORVANE")).isSymLink(), false);
    EXPECT_EQ(F.CheckUpdated(), QString());
}

TEST_F(ShareUpdateTest, FolderStandingWhereAFileGoesNamesTheReason)
{
    QDir().mkpath(F.Exe + QStringLiteral("Comp005.ocx")); // only in the share: a new file
    const auto before = SnapshotFolder(F.Exe);
    EXPECT_EQ(Update(Engine()), QStringLiteral("Не удалось обновить файл: Comp005.ocx (Is a directory)"));
    auto after = SnapshotFolder(F.Exe);
    for (auto it = after.begin(); it != after.end();)
        it = it.key().endsWith(QLatin1String(".~new")) ? after.erase(it) : std::next(it);
    EXPECT_EQ(after, before);
}

TEST_F(ShareUpdateTest, EndOfSessionGivesUpArrivingFilesButFinishesACommit)
{
    const auto before = SnapshotFolder(F.Exe);
    int copies = 0;
    Guard.Ops->OnChange = [&](const QString& op, const QString&) {
        // Requests the end of the session at the fifth copy, while files are still arriving.
        if (op == QLatin1String("copy") && ++copies == 5)
            RequestSessionEnd();
    };
    EXPECT_THROW(Engine()->UpdateResources(TUpdateFixture::UpdatedResources()), EAbort);
    // The session-end request is global; it is cleared before the next engine runs.
    ResetSessionEnd();
    // Exactly five copies show that copying stopped right after the request.
    EXPECT_EQ(copies, 5);
    auto after = SnapshotFolder(F.Exe);
    for (auto it = after.begin(); it != after.end();)
        it = it.key().endsWith(QLatin1String(".~new")) ? after.erase(it) : std::next(it);
    EXPECT_EQ(after, before);

    // Once the first target has moved, the commit runs to its end.
    Guard.Ops->OnChange = [&](const QString& op, const QString&) {
        // Now the request comes with each rename, that is once the commit has begun.
        if (op == QLatin1String("rename"))
            RequestSessionEnd();
    };
    EXPECT_EQ(Update(Engine()), QString());
    // The request is still set after the commit has finished.
    EXPECT_TRUE(SessionEndRequested());
    ResetSessionEnd();
    EXPECT_EQ(F.CheckUpdated(), QString());
}
