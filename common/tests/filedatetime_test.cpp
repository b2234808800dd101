/*
 * Checks that a file's modification time can be set and read back as a local-time TDateTime to the
 * millisecond, both through SetFileDateTime/GetFileDateTime and through FileModificationTime as a
 * QDateTime. A time stamped to the millisecond by SetFileModificationMSecs reads as the same
 * TDateTime that DateTimeFromQDateTime gives. Writing that value back and reading it again gives
 * the same value. A missing file and a TDateTime value of 1e9 both make the calls return false.
 */
#include "common/FileDateTime.h"
#include "platform/FileTimes.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(FileDateTime, LocalTimeToTheMillisecondRoundTrips)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.dll"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();

    // The 250 ms part must survive the round trip exactly.
    const TDateTime set = ComposeDateTime(EncodeDate(2020, 5, 1), EncodeTime(13, 45, 0, 250));
    ASSERT_TRUE(SetFileDateTime(path, set));
    TDateTime read;
    ASSERT_TRUE(GetFileDateTime(path, read));
    EXPECT_EQ(read.Value, set.Value);
    EXPECT_EQ(FileModificationTime(path), QDateTime(QDate(2020, 5, 1), QTime(13, 45, 0, 250), Qt::LocalTime));

    // Sub-millisecond digits written by others read as the same millisecond.
    ASSERT_TRUE(SetFileModificationMSecs(path, 1600000000123));
    ASSERT_TRUE(GetFileDateTime(path, read));
    EXPECT_EQ(read.Value, DateTimeFromQDateTime(QDateTime::fromMSecsSinceEpoch(1600000000123)).Value);
    // Writing back the value just read, and reading again, must not drift by a millisecond.
    ASSERT_TRUE(SetFileDateTime(path, read));
    TDateTime again;
    ASSERT_TRUE(GetFileDateTime(path, again));
    EXPECT_EQ(again.Value, read.Value);

    EXPECT_FALSE(GetFileDateTime(dir.filePath(QStringLiteral("missing")), read));
    EXPECT_FALSE(SetFileDateTime(path, 1e9));
}
