#pragma once
// The compressed form of large server messages: the six bytes "gzipv2" and
// one gzip member (no flags, time 0, extra flags 0, system 0; deflate with
// window 15, memory level 9, default level and strategy; CRC-32 and length).

#include "platform/Exceptions.h"

#include <QByteArray>
#include <QIODevice>

OST_DECLARE_EXCEPTION(EZCompressionError, Exception)
// A damaged member: wrong header, truncated data, CRC or length mismatch.
OST_DECLARE_EXCEPTION(EZDecompressionError, Exception)

// The marker of a compressed message.
extern const QByteArray GzipMarker;
// Messages longer than this are compressed.
constexpr qsizetype CompressThreshold = 8192;

// Replaces data longer than 8192 bytes by the marker and its gzip member.
void CompressIfLarge(QByteArray& data);
// Replaces marked data by the unpacked content without its trailing bytes
// below 33. Raises EZDecompressionError "data error" for a damaged member and
// leaves data as it was.
void DecompressIfMarked(QByteArray& data);
// The stream's content from its start, unpacked and trimmed when marked.
// On an error data is left as it was.
void ReadMessageBytes(QIODevice* stream, QByteArray& data);

// The pieces, for callers that frame on their own.
QByteArray GzipMember(const char* data, size_t size);
QByteArray GunzipMember(const char* data, size_t size);
