#pragma once

#include "common/DateTime.h"

#include <QString>

// A form value's date-time text: "2020-05-01", "13:45:00.000" or
// "2020-05-01T13:45:00.000" (the date when the whole-day part is above zero,
// the time when the time-of-day part is); a value whose parts are both zero
// or below is written in the general format ("30.12.1899").
QString FormatISODateTime(TDateTime AValue);
