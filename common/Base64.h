#pragma once
// Base64 of large texts (file chunks in server replies).

#include <QByteArray>

#include <cstddef>

// The bytes of a base64 text, exactly as QByteArray::fromBase64 gives them
// (characters outside the alphabet are skipped). Plain text, padded or not,
// is decoded four characters at a time without a copy of the text.
QByteArray DecodeBase64(const char* text, size_t size);
inline QByteArray DecodeBase64(QByteArrayView text)
{
    return DecodeBase64(text.constData(), size_t(text.size()));
}
