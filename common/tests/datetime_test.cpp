/*
 * Tests the day-count date value and its ISO text form. TDateTime's Value counts days from 30
 * December 1899, with the time of day as the fraction. The tests cover encoding, decoding, range
 * errors reported as EConvertError messages, fixed-pattern formatting and conversion to and from
 * local QDateTime. They also cover ISOToDateTime and DateTimeToISO, which accept only certain text
 * lengths.
 */
#include "common/DateTime.h"
#include "platform/Exceptions.h"
#include "common/IsoDateTime.h"

#include <gtest/gtest.h>

namespace {
// Builds a value from a date and an optional time of day; EncodeDate and EncodeTime each check
// their own part.
TDateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    return ComposeDateTime(EncodeDate(y, mo, d), EncodeTime(h, mi, s, ms));
}

// Returns the EConvertError message, or a marker text when nothing is raised, so one EXPECT_EQ
// checks both that an error occurred and what it said; any other exception type passes through.
QString ConvertErrorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const EConvertError& e) {
        return e.Message();
    }
    return QStringLiteral("<no error>");
}
} // namespace

TEST(DateTime, EncodesDaysSinceDayZero)
{
    EXPECT_EQ(EncodeDate(1899, 12, 30).Value, 0.0);
    EXPECT_EQ(EncodeDate(1899, 12, 29).Value, -1.0);
    // 1900-01-01 is day 2, because 30 and 31 December 1899 come before it.
    EXPECT_EQ(EncodeDate(1900, 1, 1).Value, 2.0);
    EXPECT_EQ(EncodeDate(2020, 5, 1).Value, 43952.0);
    EXPECT_EQ(EncodeDate(1, 1, 1).Value, -693593.0);
    EXPECT_EQ(EncodeDate(9999, 12, 31).Value, 2958465.0);
    EXPECT_EQ(EncodeTime(12, 0, 0, 0).Value, 0.5);
    // 2000-02-29 is day 36585, and 6:00 adds 0.25.
    EXPECT_EQ(At(2000, 2, 29, 6).Value, 36585.25);
}

TEST(DateTime, NegativeDatesKeepAPositiveTimeOfDay)
{
    // One day before day zero at 6:00 is -1.25, not -0.75: the fraction is taken away from the
    // negative day number, so the time of day decodes as positive.
    const TDateTime v = At(1899, 12, 29, 6);
    EXPECT_EQ(v.Value, -1.25);
    int y, mo, d, h, mi, s, ms;
    DecodeDateTime(v, y, mo, d, h, mi, s, ms);
    EXPECT_EQ((std::vector<int>{y, mo, d, h, mi, s, ms}), (std::vector<int>{1899, 12, 29, 6, 0, 0, 0}));
    DecodeDateTime(At(1066, 10, 14, 9, 30, 15, 250), y, mo, d, h, mi, s, ms);
    EXPECT_EQ((std::vector<int>{y, mo, d, h, mi, s, ms}), (std::vector<int>{1066, 10, 14, 9, 30, 15, 250}));
}

TEST(DateTime, DecodeRoundsToTheMillisecondAcrossMidnight)
{
    int y, mo, d, h, mi, s, ms;
    // The fraction added is less than a millisecond short of a full day, so rounding to the
    // millisecond carries over into 1 January of the next year.
    DecodeDateTime(EncodeDate(2020, 12, 31).Value + 0.99999999999, y, mo, d, h, mi, s, ms);
    EXPECT_EQ((std::vector<int>{y, mo, d, h, mi, s, ms}), (std::vector<int>{2021, 1, 1, 0, 0, 0, 0}));
    DecodeDateTime(At(2020, 12, 31, 23, 59, 59, 999), y, mo, d, h, mi, s, ms);
    EXPECT_EQ((std::vector<int>{y, mo, d, h, mi, s, ms}), (std::vector<int>{2020, 12, 31, 23, 59, 59, 999}));
}

TEST(DateTime, RejectsOutOfRangeComponents)
{
    // 2021 is not a leap year and neither is 1900, a century year not divisible by 400; years must
    // run from 1 to 9999, and April has 30 days.
    const std::vector<std::array<int, 3>> badDates = {{2021, 2, 29}, {1900, 2, 29}, {0, 1, 1},     {10000, 1, 1},
                                                      {2020, 13, 1}, {2020, 0, 1},  {2020, 4, 31}, {2020, 1, 0}};
    for (const auto& d : badDates)
        EXPECT_EQ(ConvertErrorOf([&] { EncodeDate(d[0], d[1], d[2]); }),
                  QStringLiteral("Invalid argument to date encode"))
            << d[0] << "-" << d[1] << "-" << d[2];
    const std::vector<std::array<int, 4>> badTimes = {
        {24, 0, 0, 0}, {0, 60, 0, 0}, {0, 0, 60, 0}, {0, 0, 0, 1000}, {-1, 0, 0, 0}};
    for (const auto& t : badTimes)
        EXPECT_EQ(ConvertErrorOf([&] { EncodeTime(t[0], t[1], t[2], t[3]); }),
                  QStringLiteral("Invalid argument to time encode"));
    // 2000 is divisible by 400, so it is a leap year.
    EXPECT_EQ(EncodeDate(2000, 2, 29).Value, 36585.0);
}

TEST(DateTime, FormatsTheFixedPatterns)
{
    const TDateTime v = At(2020, 12, 15, 16, 5, 9, 42);
    // A value with no time of day is written as the date alone.
    EXPECT_EQ(DateTimeToStr(v), QStringLiteral("15.12.2020 16:05:09"));
    EXPECT_EQ(DateTimeToStr(At(2020, 12, 15)), QStringLiteral("15.12.2020"));
    EXPECT_EQ(FormatDateTime(QStringLiteral("YYYY-MM-DD HH:MM:SS.ZZZ"), v), QStringLiteral("2020-12-15 16:05:09.042"));
    // Single letters are written without leading zeros, n stands for minutes, and quoted text is
    // copied literally.
    EXPECT_EQ(FormatDateTime(QStringLiteral("d/m/yy h:n:s 'at' \"c\""), v), QStringLiteral("15/12/20 16:5:9 at c"));
    EXPECT_EQ(DayOfWeek(v), 3); // a Tuesday
}

TEST(DateTime, ConvertsToAndFromLocalQDateTime)
{
    const QDateTime local(QDate(2021, 7, 4), QTime(13, 45, 7, 123), Qt::LocalTime);
    const TDateTime v = DateTimeFromQDateTime(local);
    EXPECT_EQ(v.Value, At(2021, 7, 4, 13, 45, 7, 123).Value);
    EXPECT_EQ(DateTimeToQDateTime(v), local);
    // A UTC QDateTime is turned into local time first, so both forms give the same value.
    EXPECT_EQ(DateTimeFromQDateTime(local.toUTC()).Value, v.Value);
    // An invalid QDateTime gives day zero, and 1e7 days, far past year 9999, gives an invalid
    // QDateTime.
    EXPECT_EQ(DateTimeFromQDateTime(QDateTime()).Value, 0.0);
    EXPECT_FALSE(DateTimeToQDateTime(1e7).isValid());

    // Now is placed between two readings of the clock, and equal readings are allowed.
    const TDateTime before = DateTimeFromQDateTime(QDateTime::currentDateTime());
    const TDateTime now = Now();
    const TDateTime after = DateTimeFromQDateTime(QDateTime::currentDateTime());
    EXPECT_LE(before.Value, now.Value);
    EXPECT_LE(now.Value, after.Value);
}

TEST(IsoDateTime, WritesTheProtocolForms)
{
    // Zero is written as empty text; a value with no date part gives only the time, and one with
    // no time gives only the date.
    EXPECT_EQ(DateTimeToISO(0.0), QString());
    EXPECT_EQ(DateTimeToISO(0.5), QStringLiteral("12:00:00.000"));
    EXPECT_EQ(DateTimeToISO(At(2020, 5, 1)), QStringLiteral("2020-05-01"));
    EXPECT_EQ(DateTimeToISO(At(2020, 5, 1, 13, 45, 0, 250)), QStringLiteral("2020-05-01T13:45:00.250"));
    // A negative value keeps its positive time of day, as in the decode tests.
    EXPECT_EQ(DateTimeToISO(At(1899, 12, 29, 6)), QStringLiteral("1899-12-29T06:00:00.000"));
}

TEST(IsoDateTime, ReadsEverySupportedLength)
{
    struct Case {
        const char* text;
        TDateTime expected;
    };
    // One or two digits of fraction are read as that many milliseconds, so ".5" is 5 ms and not
    // 500; digits past the third are dropped, and a zone offset is ignored rather than applied.
    const Case cases[] = {
        {"", 0.0},
        {"2020-05-01", At(2020, 5, 1)},
        {"13:45:00.250", EncodeTime(13, 45, 0, 250)},
        {"2020-05-01T13:45:00.5", At(2020, 5, 1, 13, 45, 0, 5)},
        {"2020-05-01T13:45:00.25", At(2020, 5, 1, 13, 45, 0, 25)},
        {"2020-05-01T13:45:00.250", At(2020, 5, 1, 13, 45, 0, 250)},
        {"2020-05-01T13:45:00.123+03:00", At(2020, 5, 1, 13, 45, 0, 123)},
        {"2020-05-01T13:45:00.1234567", At(2020, 5, 1, 13, 45, 0, 123)},
        {"1899-12-29T06:00:00.000", -1.25},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ISOToDateTime(QString::fromLatin1(c.text)).Value, c.expected.Value) << c.text;
    const TDateTime v = At(1999, 12, 31, 23, 59, 59, 999);
    EXPECT_EQ(ISOToDateTime(DateTimeToISO(v)).Value, v.Value);
}

TEST(IsoDateTime, RejectsUnsupportedLengthsAndBadDigits)
{
    const QString full = QStringLiteral("2020-05-01T13:45:00.123+03:00X");
    // Only lengths 10 (a date), 12 (a time) and 21 to 29 are read; every other prefix of the
    // sample must raise the generic conversion error with the text appended.
    for (int length = 1; length <= full.size(); ++length) {
        if (length == 10 || length == 12 || (length >= 21 && length <= 29))
            continue;
        const QString text = full.left(length);
        EXPECT_EQ(ConvertErrorOf([&] { ISOToDateTime(text); }),
                  QStringLiteral("Can not convert string to TDateTime: ") + text);
    }
    struct Case {
        const char* text;
        const char* message;
    };
    // A bad digit fails in the part it belongs to: date and time fields give the encode errors,
    // while the fraction reports an invalid integer quoting only its own text.
    const Case cases[] = {
        {"2020-1x-01", "Invalid argument to date encode"},
        {"2020-13-01", "Invalid argument to date encode"},
        {"20a0-05-01T13:45:00.000", "Invalid argument to date encode"},
        {"2020-05-01T25:00:00.000", "Invalid argument to time encode"},
        {"2020-05-01T13:4 :00.000", "Invalid argument to time encode"},
        {"13:45:00.2x0", "'2x0' is not a valid integer value"},
        {"2020-05-01T13:45:00.+3", "'+3' is not a valid integer value"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConvertErrorOf([&] { ISOToDateTime(QString::fromLatin1(c.text)); }), QString::fromLatin1(c.message))
            << c.text;
}
