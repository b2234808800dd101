#pragma once
// Windows-1251, the code page of the peers and files made on Windows that
// expect single-byte Cyrillic text (the login password digest, INI files
// without a byte-order mark).

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// Every byte maps to one character.
QString FromWindows1251(QByteArrayView bytes);
// Characters the code page does not hold become "?", one per character.
QByteArray ToWindows1251(QStringView text);
bool CanEncodeWindows1251(QStringView text);
