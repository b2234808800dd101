#include "common/Compression.h"

#include "common/Crc32.h"

#include <QBuffer>
#include <algorithm>
#include <cstring>
#include <isa-l/igzip_lib.h>
#include <memory>
#include <zlib.h>

const QByteArray GzipMarker = QByteArrayLiteral("gzipv2");

namespace {
constexpr unsigned char GzipHeader[10] = {31, 139, 8, 0, 0, 0, 0, 0, 0, 0};

void PutLE32(char* at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        at[i] = char((v >> (8 * i)) & 0xFF);
}

[[noreturn]] void DataError()
{
    throw EZDecompressionError(QStringLiteral("data error"));
}

bool IsMarked(const QByteArray& data)
{
    return data.size() >= GzipMarker.size() && std::memcmp(data.constData(), GzipMarker.constData(), 6) == 0;
}

void TrimLowBytes(QByteArray& data)
{
    qsizetype n = data.size();
    while (n > 0 && static_cast<unsigned char>(data[n - 1]) < 33)
        --n;
    data.truncate(n);
}

// zlib counts in 32 bits; larger buffers are handed over in slices.
constexpr size_t Slice = size_t(1) << 30;

uInt Take(size_t remaining)
{
    return uInt(std::min(remaining, Slice));
}

// Appends the gzip member of [data, data+size) to out.
void AppendMember(QByteArray& out, const char* data, size_t size)
{
    z_stream zs{};
    if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        throw EZCompressionError(QStringLiteral("insufficient memory"));
    const qsizetype start = out.size();
    // deflateBound of the whole input (computed on 32 bits only when it fits).
    const size_t bound = size + size / 1000 + (size >> 12) + 64 + 1024;
    out.resize(start + qsizetype(sizeof GzipHeader + bound + 8));
    std::memcpy(out.data() + start, GzipHeader, sizeof GzipHeader);
    const size_t body = size_t(start) + sizeof GzipHeader;
    size_t inDone = 0, outDone = 0;
    int rc = Z_OK;
    while (rc == Z_OK) {
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data + inDone));
        zs.avail_in = Take(size - inDone);
        zs.next_out = reinterpret_cast<Bytef*>(out.data() + body + outDone);
        zs.avail_out = Take(bound - outDone);
        const uInt inBefore = zs.avail_in, outBefore = zs.avail_out;
        const bool last = size - inDone <= Slice;
        rc = deflate(&zs, last ? Z_FINISH : Z_NO_FLUSH);
        inDone += inBefore - zs.avail_in;
        outDone += outBefore - zs.avail_out;
        if (rc == Z_BUF_ERROR && outBefore != zs.avail_out)
            rc = Z_OK; // progress was made; go on
    }
    deflateEnd(&zs);
    if (rc != Z_STREAM_END)
        throw EZCompressionError(QStringLiteral("buffer error"));
    char* trailer = out.data() + body + outDone;
    PutLE32(trailer, UpdateCRC32(0, data, size));
    PutLE32(trailer + 4, uint32_t(size));
    out.truncate(qsizetype(body + outDone + 8));
}
} // namespace

QByteArray GzipMember(const char* data, size_t size)
{
    QByteArray out;
    AppendMember(out, data, size);
    return out;
}

QByteArray GunzipMember(const char* data, size_t size)
{
    // Only the exact member form is accepted: a header with flags would make
    // the reader skip fields that our peers never write.
    if (size < sizeof GzipHeader + 8 || static_cast<unsigned char>(data[0]) != 31 ||
        static_cast<unsigned char>(data[1]) != 139 || data[2] != 8 || data[3] != 0)
        DataError();
    // ISA-L unpacks the whole member into a buffer of the trailer's length
    // (modulo 2^32) and checks the CRC-32 and the length itself. Deflate
    // never packs better than 1032:1, which bounds a lying trailer; content
    // of 4 GiB or more grows the buffer.
    uint32_t isize = 0;
    for (int i = 0; i < 4; ++i)
        isize |= uint32_t(static_cast<unsigned char>(data[size - 4 + i])) << (8 * i);
    const size_t limit = size * 1040 + 1024;
    if (isize > limit)
        DataError();
    thread_local const std::unique_ptr<inflate_state> state(new inflate_state);
    inflate_state& st = *state;
    isal_inflate_init(&st);
    st.crc_flag = ISAL_GZIP;
    // ISA-L counts in 32 bits, as zlib does.
    size_t inDone = 0;
    QByteArray out;
    size_t capacity = isize, produced = 0;
    out.resize(qsizetype(capacity));
    for (;;) {
        if (st.avail_in == 0 && inDone < size) {
            st.next_in = reinterpret_cast<uint8_t*>(const_cast<char*>(data + inDone));
            st.avail_in = uint32_t(Take(size - inDone));
            inDone += st.avail_in;
        }
        st.next_out = reinterpret_cast<uint8_t*>(out.data() + produced);
        st.avail_out = uint32_t(Take(capacity - produced));
        const uint32_t inBefore = st.avail_in, outBefore = st.avail_out;
        if (isal_inflate(&st) != ISAL_DECOMP_OK)
            DataError();
        produced += outBefore - st.avail_out;
        if (st.block_state == ISAL_BLOCK_FINISH)
            break;
        if (produced == capacity) {
            if (capacity >= limit)
                DataError();
            capacity = std::min(limit, std::max<size_t>(capacity * 2, size_t(1) << 16));
            out.resize(qsizetype(capacity));
        } else if (st.avail_in == inBefore) {
            DataError(); // room left and nothing taken: the member is cut short
        }
    }
    out.truncate(qsizetype(produced));
    return out;
}

void CompressIfLarge(QByteArray& data)
{
    if (data.size() <= CompressThreshold)
        return;
    QByteArray out;
    out.reserve(data.size() / 4 + 64);
    out.append(GzipMarker);
    AppendMember(out, data.constData(), size_t(data.size()));
    data = std::move(out);
}

void DecompressIfMarked(QByteArray& data)
{
    if (!IsMarked(data))
        return;
    QByteArray out = GunzipMember(data.constData() + GzipMarker.size(), size_t(data.size() - GzipMarker.size()));
    TrimLowBytes(out);
    data = std::move(out);
}

void ReadMessageBytes(QIODevice* stream, QByteArray& data)
{
    if (!stream) {
        data.clear();
        return;
    }
    QByteArray all;
    if (auto* buffer = qobject_cast<QBuffer*>(stream)) {
        // The reply in memory: shared, not copied.
        all = buffer->data();
    } else {
        if (!stream->isSequential())
            stream->seek(0);
        all = stream->readAll();
    }
    DecompressIfMarked(all);
    data = std::move(all);
}
