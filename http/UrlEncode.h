#pragma once

#include <QString>

// Percent-encodes, per UTF-16 code unit: blank, "!".."/", ":".."?", "[".."`"
// and "{".."~" become "%XX" (upper-case hex); everything else (letters,
// digits, "@", control characters, non-ASCII) is copied unchanged.
QString UrlEncode(const QString& AText);
