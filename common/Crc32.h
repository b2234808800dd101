#pragma once
// CRC-32 with zlib's polynomial and start value.

#include <QIODevice>
#include <QString>

#include <cstddef>
#include <cstdint>

// Goes on with a checksum over [data, data+size); start with 0.
uint32_t UpdateCRC32(uint32_t crc, const void* data, size_t size);
// The whole stream from its start, read in blocks of 4096 bytes; the
// position is put back afterwards. No stream or an empty one gives 0.
uint32_t StreamCRC32(QIODevice* stream);
// The file's bytes. Raises EFOpenError when it cannot be opened and
// EInOutError when reading fails.
uint32_t FileCRC32(const QString& fileName);
