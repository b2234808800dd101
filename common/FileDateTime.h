#pragma once
// A file's last-write time as a TDateTime in local time, to the millisecond.
// A time read, written back and read again compares equal.

#include "common/DateTime.h"

#include <QString>

// False when the file cannot be read.
bool GetFileDateTime(const QString& fileName, TDateTime& value);
// False (errno set) when the time cannot be set or is out of range.
bool SetFileDateTime(const QString& fileName, TDateTime value);
