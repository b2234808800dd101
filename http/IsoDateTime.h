#pragma once

#include <QString>

// A date-time value as days since 1899-12-30, the time of day as fraction.
// "2020-05-01", "13:45:00.000" or "2020-05-01T13:45:00.000"; a value whose
// date and time parts are both zero or below is written in the general format
// ("30.12.1899", or date and "HH:MM:SS").
QString FormatISODateTime(double AValue);
