/*
 * Unit tests of the updater engine's file search and file comparison. FilesListTest writes a fixed
 * tree into a temporary folder, and each file holds its own relative name. The tests then build
 * lists from masks under that root and read back the keys. Keys are backslash-separated relative
 * paths, sorted without regard to case, and staged files of an update never appear. MatchesMask,
 * TFileInfo comparison, size, time and checksum, and the owning TStringList are tested on their
 * own.
 */
#include "client/updater/engine/FilesList.h"
#include "client/updater/engine/FolderSearch.h"
#include "support/UpdateFixture.h"

#include <QDateTime>
#include <gtest/gtest.h>
#include <zlib.h>

// The cases show the following rules. "*" also matches an empty name and a leading dot. "*.*"
// needs a dot, so "readme" fails. An empty mask matches nothing. Case is ignored for Cyrillic
// letters as well.
TEST(FolderSearch, MatchesWildcardsWithoutRegardToCase)
{
    struct {
        const char* name;
        const char* mask;
        bool match;
    } cases[] = {
        {"A.OCX", "*.OCX", true},
        {"a.ocx", "*.OCX", true},
        {"a.ocx.bak", "*.OCX", false},
        {"x.OCX", "?.ocx", true},
        {"xy.OCX", "?.ocx", false},
        {".hidden.ocx", "*.ocx", true},
        {"readme", "*.*", false},
        {"abcabd", "*abd", true},
        {"abc", "a*b*c*", true},
        {"Отчёт.TXT", "отчёт.txt", true},
        {"", "*", true},
        {"abc", "", false},
        {"CORVANE", "corvane", true},
        {"corvanes", "corvane", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchesMask(QString::fromUtf8(c.name), QString::fromUtf8(c.mask)), c.match)
            << c.name << " " << c.mask;
}

// Dir is declared before Root, so the temporary folder exists before Root reads its path during
// member initialisation.
class FilesListTest : public ::testing::Test {
protected:
    QTemporaryDir Dir;
    QString Root = Dir.path();
    void SetUp() override
    {
        // Each file's content is its own relative name, so its size is the length of that name.
        // For example, "Reports/r1.frx" is 14 bytes.
        for (const char* f : {"A.OCX", "b.ocx", ".c.ocx", "main.exe", "Lib/readme", "Reports/r1.frx", "REPORTS2/r2.frx",
                              "reports/R3.FRX", "Sub/Reports/deep.frx", "Reports/x.txt", "Lib/a/1.dat", "Lib/b/2.DAT"})
            WriteTestFile(Root + QLatin1Char('/') + QString::fromUtf8(f), f);
    }
    // Keys reads the list by index, so it returns keys in the list's own order, duplicates
    // included.
    QStringList Keys(const TFilesList& l)
    {
        QStringList k;
        for (int i = 0; i < l.Count(); ++i)
            k << l.Strings(i);
        return k;
    }
};

// The masks mix both separators. "Reports\*.frx" matches both Reports and reports, but not
// REPORTS2 or Sub/Reports. The "Lib" part also lists Lib\readme, and ".c.ocx" sorts first because
// the dot sorts before letters.
TEST_F(FilesListTest, ListsMatchesLevelByLevelSorted)
{
    TFilesList list;
    ASSERT_TRUE(list.BuildFileList(
        {QStringLiteral("*.OCX"), QStringLiteral("Reports\\*.frx"), QStringLiteral("Lib/*/*.dat")}, Root));
    EXPECT_EQ(Keys(list), (QStringList{".c.ocx", "A.OCX", "b.ocx", "Lib\\a\\1.dat", "Lib\\b\\2.DAT", "Lib\\readme",
                                       "Reports\\r1.frx", "reports\\R3.FRX"}));
    // IndexOf finds the key in a different case. Path is the file's folder without a trailing
    // slash.
    const TFileInfo* info = list.FileInfo(list.IndexOf(QStringLiteral("REPORTS\\R1.frx")));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->Path(), Root + QStringLiteral("/Reports"));
    EXPECT_EQ(info->FileName(), QStringLiteral("r1.frx"));
    EXPECT_EQ(info->Size(), 14);
}

// The .~new, .~del, .~jnl and .~part suffixes are recognised in any case and in any combination,
// so staged leftovers never count as installed files.
TEST_F(FilesListTest, LeavesOutTheFilesOfAnUpdate)
{
    for (const char* f : {"A.OCX.~new", "b.ocx.~del", "Lib/a/1.dat.~NEW", "updater.~jnl", "updater.~jnl.~part",
                          "Lib/b/3.dat.~new.~part"})
        WriteTestFile(Root + QLatin1Char('/') + QString::fromUtf8(f), "left by an update");
    TFilesList list;
    ASSERT_TRUE(list.BuildFileList({QStringLiteral("*"), QStringLiteral("Lib\\*\\*")}, Root));
    EXPECT_EQ(Keys(list),
              (QStringList{".c.ocx", "A.OCX", "b.ocx", "Lib\\a\\1.dat", "Lib\\b\\2.DAT", "Lib\\readme", "main.exe"}));
}

// The file Docs matches the first part of the mask, and it is listed even though the mask goes on
// below a folder of that name.
TEST_F(FilesListTest, EachPartAlsoMatchesFilesOfItsLevel)
{
    WriteTestFile(Root + QStringLiteral("/Docs"), "a file named like the folder part");
    TFilesList list;
    ASSERT_TRUE(list.BuildFileList({QStringLiteral("Docs\\*.txt")}, Root));
    EXPECT_EQ(Keys(list), QStringList{"Docs"});
}

TEST_F(FilesListTest, FolderMatchingTheLastPartIsNotEntered)
{
    TFilesList list;
    ASSERT_TRUE(list.BuildFileList({QStringLiteral("Lib\\*")}, Root));
    EXPECT_EQ(Keys(list), QStringList{"Lib\\readme"}); // Lib\a and Lib\b are not entered
}

// The empty mask adds nothing. A file found by two masks keeps both entries.
TEST_F(FilesListTest, FileMatchedByTwoMasksIsListedTwice)
{
    TFilesList list;
    ASSERT_TRUE(list.BuildFileList({QStringLiteral("*.OCX"), QStringLiteral("A.OCX"), QString()}, Root));
    EXPECT_EQ(Keys(list), (QStringList{".c.ocx", "A.OCX", "A.OCX", "b.ocx"}));
}

// The static overload sets its output to null when nothing is found. It also returns false for a
// root that does not exist.
TEST_F(FilesListTest, NothingFoundOrNoFolderGivesFalse)
{
    std::unique_ptr<TFilesList> list;
    EXPECT_FALSE(TFilesList::BuildFileList({QStringLiteral("*.bpl")}, Root, list));
    EXPECT_EQ(list, nullptr);
    EXPECT_FALSE(TFilesList::BuildFileList({QStringLiteral("*")}, Root + QStringLiteral("/missing"), list));
    EXPECT_TRUE(TFilesList::BuildFileList({QStringLiteral("main.EXE")}, Root, list));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Count(), 1);
}

// Every mask with a "." or ".." part returns false, even when the part would lead back inside the
// root.
TEST_F(FilesListTest, MasksNeverLeaveTheRoot)
{
    WriteTestFile(Root + QStringLiteral("/Sub/inner.ocx"), "x");
    TFilesList list;
    for (const char* mask : {"..\\*", "Sub\\..\\*.ocx", ".\\*.ocx", "Sub\\.\\*"})
        EXPECT_FALSE(list.BuildFileList({QString::fromUtf8(mask)}, Root + QStringLiteral("/Sub"))) << mask;
}

// A leading backslash raises EOSError instead of returning false.
TEST_F(FilesListTest, MaskBeginningWithBackslashFails)
{
    TFilesList list;
    EXPECT_THROW(list.BuildFileList({QStringLiteral("\\*.ocx")}, Root), EOSError);
}

TEST(FileInfo, EqualsComparesSizeTimeAndOptionallyChecksum)
{
    QTemporaryDir dir;
    const QString a = dir.path() + QStringLiteral("/a.bin"), b = dir.path() + QStringLiteral("/other.bin");
    // Both files are 9 bytes long with the same time, so only the checksum can tell them apart.
    WriteTestFile(a, "content-1", 1600000000);
    WriteTestFile(b, "content-2", 1600000000);
    EXPECT_TRUE(TFileInfo::CompareFilesEquals(a, b, false)); // names and content not compared
    EXPECT_FALSE(TFileInfo::CompareFilesEquals(a, b, true));
    EXPECT_TRUE(TFileInfo::UseCRC); // the value stays after the call
    // UseCRC is set to false for the checks that follow.
    TFileInfo::UseCRC = false;
    SetTestMTime(b, 1600000000, 1000000); // one millisecond later
    EXPECT_FALSE(TFileInfo::CompareFilesEquals(a, b, false));
    SetTestMTime(b, 1600000000, 999999); // below a millisecond: the same time
    EXPECT_TRUE(TFileInfo::CompareFilesEquals(a, b, false));
    // Now b is 10 bytes long against a's 9, and the size alone makes them differ.
    WriteTestFile(b, "content-22", 1600000000);
    EXPECT_FALSE(TFileInfo::CompareFilesEquals(a, b, false));
    // A missing file or an empty path compares as different.
    EXPECT_FALSE(TFileInfo::CompareFilesEquals(a, dir.path() + QStringLiteral("/none"), false));
    EXPECT_FALSE(TFileInfo::CompareFilesEquals(QString(), a, false));
}

TEST(FileInfo, EmptyFilesStayBlankAndCompareEqual)
{
    QTemporaryDir dir;
    const QString a = dir.path() + QStringLiteral("/a"), b = dir.path() + QStringLiteral("/b");
    // The two empty files have different times, yet still compare equal because TFileInfo leaves
    // the name, path and time of an empty file blank.
    WriteTestFile(a, "", 1500000000);
    WriteTestFile(b, "", 1600000000);
    const TFileInfo ia(a);
    EXPECT_TRUE(ia.FileName().isEmpty());
    EXPECT_TRUE(ia.Path().isEmpty());
    EXPECT_EQ(ia.FileTime().Value, 0.0);
    EXPECT_TRUE(TFileInfo::CompareFilesEquals(a, b, false));
}

TEST(FileInfo, ChecksumAndTimeOfAFile)
{
    QTemporaryDir dir;
    const QString a = dir.path() + QStringLiteral("/data.bin");
    // A single changed byte in 10000 makes the expected checksum depend on content. The expected
    // value comes from zlib's crc32 with a start value of 0.
    QByteArray data(10000, 'x');
    data[5000] = 'y';
    WriteTestFile(a, data, 1600000000);
    TFileInfo info(a);
    EXPECT_EQ(info.FullPath(), a);
    EXPECT_EQ(info.Size(), 10000);
    EXPECT_EQ(info.CRC32(), uint32_t(crc32(0, reinterpret_cast<const Bytef*>(data.constData()), uInt(data.size()))));
    // fromSecsSinceEpoch gives local time, so FileTime is expected in local time.
    const QDateTime local = QDateTime::fromSecsSinceEpoch(1600000000);
    EXPECT_EQ(DateTimeToQDateTime(info.FileTime()), local);
    // The first constructor keeps what it is given.
    const TFileInfo given(QStringLiteral("n"), QStringLiteral("/p"), 5, TDateTime(44000.5));
    // FullPath joins the path and the name with a slash.
    EXPECT_EQ(given.FullPath(), QStringLiteral("/p/n"));
    EXPECT_EQ(given.FileTime().Value, 44000.5);
    EXPECT_EQ(given.CRC32(), 0u); // no such file
}

TEST(StringList, OwnsItsObjectsAndFindsThem)
{
    TStringList<int> list;
    list.AddData(QStringLiteral("b"), std::make_unique<int>(2));
    const int at = list.AddData(QStringLiteral("A"), std::make_unique<int>(1));
    EXPECT_EQ(at, 1); // unsorted: appended
    EXPECT_EQ(*list.GetData(at), 1);
    const int* two = list.GetData(0);
    // IndexOfData finds the stored object by its address.
    EXPECT_EQ(list.IndexOfData(two), 0);
    int other = 2;
    EXPECT_EQ(list.IndexOfData(&other), -1); // identity, not value
    list.SetData(0, std::make_unique<int>(3));
    EXPECT_EQ(*list.Data(0), 3);
    // Sorting ignores case, so "A" moves before "b", and IndexOf("B") finds "b" at 1.
    list.SetSorted(true);
    EXPECT_EQ(list.Strings(0), QStringLiteral("A"));
    EXPECT_EQ(list.IndexOf(QStringLiteral("B")), 1);
    // With duplicates accepted, "a" goes after the equal "A", at index 1, and the list becomes A,
    // a, b.
    EXPECT_EQ(list.AddData(QStringLiteral("a"), std::make_unique<int>(4)), 1); // duplicates accepted, after
    list.SetDuplicates(TDuplicates::dupIgnore);
    // Under dupIgnore, a key that equals "b" is refused with -1, and the count stays at 3.
    EXPECT_EQ(list.AddData(QStringLiteral("B"), std::make_unique<int>(5)), -1);
    EXPECT_EQ(list.Count(), 3);
}

TEST(FileInfo, InvalidCharactersRaiseTheArgumentError)
{
    // A path with an embedded NUL character raises EArgumentException in the constructor.
    EXPECT_THROW(TFileInfo(QStringLiteral("/tmp/a") + QChar(0) + QStringLiteral("b")), EArgumentException);
}
