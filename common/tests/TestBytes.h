#pragma once
// Test data that is the same on every run.

#include <QByteArray>

// Bytes that take every value and repeat only every 2048 bytes, so a byte lost,
// doubled or moved shows in the result.
inline QByteArray PatternBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 7919) >> 3);
    return bytes;
}
