#pragma once
// The login password form the server expects.

#include <QString>

// "ver3:" and the MD5 digest of the password's Windows-1251 bytes as 32
// upper-case hexadecimal digits.
QString EncodePassword(const QString& password);
// Upper-case hexadecimal MD5 of bytes.
QString Md5Hex(const QByteArray& bytes);
