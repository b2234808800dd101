#pragma once
// Text files made on Windows or here: a byte-order mark decides the encoding;
// without one, valid UTF-8 is read as UTF-8 and anything else as Windows-1251.

#include <QByteArray>
#include <QString>
#include <QStringList>

QString DecodeTextBytes(const QByteArray& bytes);
// Raises EFOpenError "Cannot open file "<name>". <reason>" when the file
// cannot be opened.
QString ReadTextFile(const QString& fileName);
// Splits at CR LF, CR or LF; a final line break adds no empty line.
QStringList SplitTextLines(const QString& text);
