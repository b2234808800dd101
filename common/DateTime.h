#pragma once
// TDateTime: a point in time as days since 1899-12-30 (the integral part) and
// the time of day (the fraction). Dates before day zero are negative and keep
// a positive time of day: -1.25 is 1899-12-29 06:00.
//
// Values are local time; there is no time zone in them.

#include <QDateTime>
#include <QString>

#include <cstdint>

struct TDateTime {
    double Value = 0.0;

    constexpr TDateTime() = default;
    constexpr TDateTime(double value) : Value(value) {} // NOLINT: a TDateTime is a double
    constexpr operator double() const { return Value; }
};

constexpr int64_t MSecsPerDay = 86400000;

// Raise EConvertError "Invalid argument to date encode" / "... time encode"
// for a component out of range (years 1..9999, hours 0..23).
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int min, int sec, int msec);
bool TryEncodeDate(int year, int month, int day, TDateTime& result);
bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& result);
// Joins a date and a time of day the way negative dates need it.
TDateTime ComposeDateTime(TDateTime date, TDateTime time);

// The value rounded to whole milliseconds and split; the time of day of a
// negative value is its absolute fraction.
void DecodeDate(TDateTime value, int& year, int& month, int& day);
void DecodeTime(TDateTime value, int& hour, int& min, int& sec, int& msec);
void DecodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& min, int& sec, int& msec);
int DayOfWeek(TDateTime value); // 1 = Sunday .. 7 = Saturday

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);

// The current local date and time, to the millisecond.
TDateTime Now();
TDateTime Date();

// Local-time conversions. An invalid QDateTime gives 0; a value out of the
// years 1..9999 gives an invalid QDateTime.
TDateTime DateTimeFromQDateTime(const QDateTime& value);
QDateTime DateTimeToQDateTime(TDateTime value);

// Formats with the pattern letters of the programs: yyyy/yy year, m/mm month
// (minutes right after h/hh), d/dd day, h/hh hour, n/nn minute, s/ss second,
// z/zzz millisecond, c = short date and long time (time left out at
// midnight); text in '...' or "..." is copied. Letters are not case sensitive.
// The short date is "dd.mm.yyyy" and the long time "hh:nn:ss", the settings
// the programs fix at start-up.
QString FormatDateTime(const QString& format, TDateTime value);
// "15.12.2020 16:05:09"; the date alone at midnight.
QString DateTimeToStr(TDateTime value);
