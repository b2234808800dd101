#pragma once
// The date-time text of the server protocol: "YYYY-MM-DD", "HH:MM:SS.ZZZ" or
// both joined by "T".

#include "common/DateTime.h"

#include <QString>

// Day zero gives empty text; a midnight gives the date alone; a value of day
// zero the time alone.
QString DateTimeToISO(TDateTime value);
// Reads the forms above (1 to 3 fraction digits, anything behind the 23rd
// character dropped). Raises EConvertError "Can not convert string to
// TDateTime: <text>" for any other length, and the encode errors for digits
// that do not form a valid date or time.
TDateTime ISOToDateTime(const QString& text);
