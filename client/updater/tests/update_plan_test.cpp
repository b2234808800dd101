#include "client/updater/engine/UpdatePlan.h"
#include "support/UpdateFixture.h"

#include <QDir>
#include <gtest/gtest.h>

// The files of an update are mapped before the first folder is made: a
// folder that an earlier file creates is matched as if it were on disk.
TEST(PlanPaths, FoldersStillToComeAreMatchedLikeThoseOnDisk)
{
    QTemporaryDir dir;
    WriteTestFile(dir.path() + QStringLiteral("/Reports/old.frx"), "x");
    TPlanPaths paths(dir.path());
    struct {
        const char* wire;
        TCaseResolution resolution;
        bool newContent;
        const char* local;
    } cases[] = {
        {"NewDir\\a.txt", TCaseResolution::Folders, true, "NewDir/a.txt"},
        {"NEWDIR\\b.txt", TCaseResolution::Folders, true, "NewDir/b.txt"}, // one folder, not two
        {"newdir\\Sub\\c.txt", TCaseResolution::All, true, "NewDir/Sub/c.txt"},
        {"NEWDIR\\SUB\\d.txt", TCaseResolution::Folders, true, "NewDir/Sub/d.txt"},
        {"NEWDIR", TCaseResolution::All, false, "NewDir"},                       // every part, the last one too
        {"newdir\\e.txt", TCaseResolution::None, true, "newdir/e.txt"},          // as written
        {"REPORTS\\new.frx", TCaseResolution::Folders, true, "Reports/new.frx"}, // on disk
        {"Gone\\y.txt", TCaseResolution::All, false, "Gone/y.txt"},
        {"GONE\\z.txt", TCaseResolution::All, false, "GONE/z.txt"}, // a removal makes no folder
    };
    for (const auto& c : cases)
        EXPECT_EQ(paths.Map(QString::fromUtf8(c.wire), c.resolution, c.newContent),
                  dir.path() + QLatin1Char('/') + QString::fromUtf8(c.local))
            << c.wire;
    EXPECT_THROW(paths.Map(QStringLiteral("NewDir\\..\\..\\x"), TCaseResolution::All, true), EWirePathError);
    // Nothing is made on disk.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{"Reports"});
}
