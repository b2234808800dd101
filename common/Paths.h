#pragma once
// Path texts in the backslash form of the server protocol and the resource
// masks.

#include <QString>

// Appends "\" to a non-empty text that does not end with one.
QString AddTrailingBackslash(const QString& path);
// "/" becomes "\", doubled backslashes after the first character are halved
// in one pass (a leading "\\" of a network path survives), and trailing
// backslashes are removed while more than one character is left.
QString NormalizePath(const QString& path);
