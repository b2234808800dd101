#pragma once
// Text forms of registry values for the lxreg tool: the plain form printed
// by "read" and "list", the quoted form of "export", and the parsing of the
// data given to "write".

#include "platform/RegistryHive.h"

#include <QString>
#include <QTextStream>

#include <optional>

// DWORD in decimal, strings as they are, binary as spaced hexadecimal bytes.
QString PlainData(const RegValue& value);
// "text" with \\ \" \n \r \t and \xHH escapes.
QString Quoted(const QString& text);
// REG_SZ, REG_EXPAND_SZ, REG_DWORD, REG_BINARY (or sz, expand_sz, dword, binary), any case.
std::optional<RegDataType> ParseType(const QString& text);
// The value of the given type from its text; an error text when it does not fit.
std::optional<RegValue> ParseData(const QString& name, RegDataType type, const QString& text, QString* error);
// The key and every subkey below it, values first, in the export form.
void ExportTree(RegistryHive& hive, const QString& hiveName, const QString& path, QTextStream& out);
