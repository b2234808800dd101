/*
 * Tests reading and setting file modification times in milliseconds and as local QDateTime values.
 * It covers a time with nanosecond digits, a time before 1970 and a missing file.
 */
#include "platform/FileTimes.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

TEST(FileTimes, NanosecondsReadAsMillisecondsAndRoundTrip)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("файл.txt"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();

    // A time with sub-millisecond digits, as a file system stores it.
    struct timespec times[2] = {{0, UTIME_OMIT}, {1600000000, 123987654}};
    // UTIME_OMIT leaves the access time alone. The 123987654 ns become 123 ms, because the 987654
    // ns below the millisecond are cut off, not rounded.
    ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    ASSERT_EQ(FileModificationMSecs(path), std::optional<int64_t>(1600000000123));

    const QDateTime local = FileModificationTime(path);
    EXPECT_EQ(local.timeSpec(), Qt::LocalTime);
    EXPECT_EQ(local.toMSecsSinceEpoch(), 1600000000123);
    ASSERT_TRUE(SetFileModificationTime(path, local));
    EXPECT_EQ(FileModificationTime(path), local);

    // Before 1970 the milliseconds still round down.
    ASSERT_TRUE(SetFileModificationMSecs(path, -1500));
    EXPECT_EQ(FileModificationMSecs(path), std::optional<int64_t>(-1500));
    struct stat st {};
    ASSERT_EQ(stat(QFile::encodeName(path).constData(), &st), 0);
    // -1500 ms is stored as -2 s plus 500000000 ns, the nanoseconds staying non-negative, and
    // reads back as -1500.
    EXPECT_EQ(st.st_mtim.tv_sec, -2);
    EXPECT_EQ(st.st_mtim.tv_nsec, 500000000);
}

TEST(FileTimes, MissingFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("missing"));
    EXPECT_FALSE(FileModificationMSecs(path).has_value());
    EXPECT_FALSE(FileModificationTime(path).isValid());
    EXPECT_FALSE(SetFileModificationMSecs(path, 0));
    EXPECT_FALSE(SetFileModificationTime(path, QDateTime()));
}
