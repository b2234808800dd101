#pragma once
// The message formatting of the dialogs' "formatted" variants: a format text
// with %s, %d, %u, %x, %f, %g, %e, %n, %m and %% and optional index ("%1:s"),
// left alignment ("-"), width and precision, filled from a list of values.

#include <QString>
#include <QVariantList>

// Raises EConvertError for a specifier without a value or of an unknown kind.
QString FormatArgs(const QString& format, const QVariantList& args);
