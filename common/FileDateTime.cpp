/*
 * Links the platform's file modification times to TDateTime through the local-time QDateTime
 * conversions.
 */
#include "common/FileDateTime.h"

#include "platform/FileTimes.h"

bool GetFileDateTime(const QString& fileName, TDateTime& value)
{
    const QDateTime time = FileModificationTime(fileName);
    if (!time.isValid())
        return false;
    value = DateTimeFromQDateTime(time);
    return true;
}

bool SetFileDateTime(const QString& fileName, TDateTime value)
{
    return SetFileModificationTime(fileName, DateTimeToQDateTime(value));
}
