#pragma once
// A file's last modification time as local time, to the millisecond.
// Reading drops the sub-millisecond part of the file system's nanoseconds
// (rounding down), so a time read and written back reads the same again.

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

// Milliseconds since 1970-01-01 UTC, or nothing when the file cannot be read.
std::optional<int64_t> FileModificationMSecs(const QString& path);
// The same as local time; invalid when the file cannot be read.
QDateTime FileModificationTime(const QString& path);
// Sets the modification time (the access time is left alone). False with
// errno set when that fails.
bool SetFileModificationMSecs(const QString& path, int64_t msecsSinceEpoch);
bool SetFileModificationTime(const QString& path, const QDateTime& time);
