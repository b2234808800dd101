/*
 * Exercises the log writer. It checks where the folder goes under XDG_DATA_HOME, the file name
 * with an optional suffix, and the line format built from an injectable clock. It also checks that
 * exceptions are written as "ClassName: message", that a missing folder or an unwritable file is
 * ignored, and that lines from several threads stay whole. The fixture resets the suffix and clock
 * before each test, because both settings are process-wide.
 */
#include "common/ENError.h"
#include "platform/Exceptions.h"
#include "common/Log.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

namespace {
class Log : public ::testing::Test {
protected:
    // XDG_DATA_HOME points at the temporary folder, so the log folder is created there rather than
    // in the user's data folder.
    void SetUp() override
    {
        ASSERT_TRUE(FData.isValid());
        qputenv("XDG_DATA_HOME", QFile::encodeName(FData.path()));
        SetLogSuffix(QString());
        SetLogClock(nullptr);
    }
    // The clock is cleared after each test, because a test's clock may capture its local variables
    // by reference.
    void TearDown() override { SetLogClock(nullptr); }

    // An unreadable file gives "<missing>", so comparisons fail visibly instead of matching an
    // empty log.
    QByteArray Content(const QString& name = QStringLiteral("TavBoot.log")) const
    {
        QFile f(LogFolder() + name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    QTemporaryDir FData;
};
} // namespace

TEST_F(Log, FolderOfTheDefaultNameUntilStartUpSetsIt)
{
    // Asking for the folder creates it.
    EXPECT_EQ(LogFolder(), FData.path() + QStringLiteral("/TAV2/ClientLog/"));
    EXPECT_TRUE(QDir(LogFolder()).exists());
    InitLogFolder(QStringLiteral("ClientUpdater"));
    EXPECT_EQ(LogFolder(), FData.path() + QStringLiteral("/ClientUpdater/ClientLog/"));
    EXPECT_TRUE(QDir(LogFolder()).exists());
}

TEST_F(Log, LinesAppendWithTimeStampAndCrLf)
{
    InitLogFolder(QStringLiteral("ClientUpdater"));
    TDateTime stamp = ComposeDateTime(EncodeDate(2020, 12, 15), EncodeTime(16, 5, 9, 700));
    // The clock captures stamp by reference, so changing stamp changes the time of the next line.
    SetLogClock([&] { return stamp; });
    WriteLog(QStringLiteral("Updater is starting.."));
    // At midnight the time part is left out, so the second line shows only the date.
    stamp = EncodeDate(2020, 12, 16);
    WriteLog(QStringLiteral("Файл скопирован"));
    EXPECT_EQ(Content(),
              QStringLiteral("15.12.2020 16:05:09 Updater is starting..\r\n16.12.2020 Файл скопирован\r\n").toUtf8());

    // The second argument set to true starts the file anew instead of appending.
    WriteLog(QStringLiteral("fresh"), true);
    EXPECT_EQ(Content(), QByteArray("16.12.2020 fresh\r\n"));

    SetLogClock(nullptr);
    WriteLog(QStringLiteral("now"));
    // With the real clock, the new line's time part is optional in the pattern, since it may fall
    // exactly on midnight.
    const QString last = QString::fromUtf8(Content()).split(QStringLiteral("\r\n")).at(1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4}( \\d\\d:\\d\\d:\\d\\d)? now$"))
                    .match(last)
                    .hasMatch())
        << last.toStdString();
}

TEST_F(Log, PrefixSelectsTheFile)
{
    InitLogFolder(QStringLiteral("ClientUpdater"));
    SetLogSuffix(QStringLiteral("abc"));
    // A non-empty suffix is joined to the base name with "_", and the unsuffixed file is never
    // created.
    EXPECT_EQ(LogFileName(), LogFolder() + QStringLiteral("TavBoot_abc.log"));
    WriteLog(QStringLiteral("x"));
    EXPECT_TRUE(Content(QStringLiteral("TavBoot_abc.log")).endsWith(" x\r\n"));
    EXPECT_FALSE(QFile::exists(LogFolder() + QStringLiteral("TavBoot.log")));
}

TEST_F(Log, ExceptionsAsClassNameAndMessage)
{
    InitLogFolder(QStringLiteral("ClientUpdater"));
    SetLogClock([] { return EncodeDate(2021, 1, 2); });
    LogException(EConvertError(QStringLiteral("Can not convert string to TDateTime: x")));
    // An exception that is not one of these types is logged under the class name "Exception". An
    // ENError is logged with its full marker text.
    LogException(std::runtime_error("plain"));
    LogException(ENError(QStringLiteral("Ошибка<ALTERMSG>Подробно<EXINFO>info"), -1));
    EXPECT_EQ(Content(), QStringLiteral("02.01.2021 EConvertError: Can not convert string to TDateTime: x\r\n"
                                        "02.01.2021 Exception: plain\r\n"
                                        "02.01.2021 ENError: Ошибка<ALTERMSG>Подробно<EXINFO>info\r\n")
                             .toUtf8());
}

TEST_F(Log, RemovedFolderLosesLinesSilently)
{
    InitLogFolder(QStringLiteral("ClientUpdater"));
    WriteLog(QStringLiteral("before"));
    ASSERT_TRUE(QDir(FData.path() + QStringLiteral("/ClientUpdater")).removeRecursively());
    // The removed folder is not created again by WriteLog or LogException.
    EXPECT_NO_THROW(WriteLog(QStringLiteral("lost")));
    EXPECT_NO_THROW(LogException(EAbort()));
    EXPECT_FALSE(QDir(LogFolder()).exists());
    // An unwritable log file is just as silent.
    InitLogFolder(QStringLiteral("ClientUpdater"));
    // A directory made at the log file's path makes the file impossible to open for writing.
    ASSERT_TRUE(QDir().mkpath(LogFolder() + QStringLiteral("TavBoot.log")));
    EXPECT_NO_THROW(WriteLog(QStringLiteral("lost too")));
}

TEST_F(Log, SeveralThreadsWriteWholeLines)
{
    InitLogFolder(QStringLiteral("ClientUpdater"));
    constexpr int Threads = 6, Lines = 150;
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < Lines; ++i)
                WriteLog(QStringLiteral("thread %1 line %2 ").arg(t).arg(i) + QString(40, QLatin1Char('x')));
        });
    for (auto& th : threads)
        th.join();
    const QList<QByteArray> lines = Content().split('\n');
    // 6 × 150 = 900 lines, plus one empty piece after the final "\n".
    ASSERT_EQ(lines.size(), Threads * Lines + 1);
    QSet<QByteArray> seen;
    // Splitting on "\n" leaves each line's "\r". The pattern checks that no line is cut or mixed
    // with another.
    const QRegularExpression shape(QStringLiteral("^[\\d. :]+ thread \\d line \\d+ x{40}\\r$"));
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        EXPECT_TRUE(shape.match(QString::fromUtf8(lines[i])).hasMatch()) << lines[i].toStdString();
        // Keying on the text from "thread" onward checks that each thread and line pair appears
        // exactly once.
        seen.insert(lines[i].mid(lines[i].indexOf("thread")));
    }
    EXPECT_EQ(seen.size(), Threads * Lines);
}
