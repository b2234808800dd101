/*
 * Tests the program's gzip packing of message bytes. CompressIfLarge packs data only when it is
 * larger than 8192 bytes, writing a "gzipv2" marker followed by one gzip member.
 * DecompressIfMarked undoes that packing, and ReadMessageBytes reads a whole device from its start
 * and unpacks it. Members are checked against zlib's own crc32 and gzip reader. Each damaged
 * member must raise "data error" and leave the caller's bytes exactly as they were.
 */
#include "common/Compression.h"

#include <QBuffer>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <zlib.h>

namespace {
// Repeats numbered ITEM elements until there are at least size bytes, then truncates, so the
// result is exactly size bytes of repetitive, compressible text.
QByteArray Xml(qsizetype size)
{
    QByteArray out;
    for (int i = 0; out.size() < size; ++i)
        out += "<ITEM NAME=\"file" + QByteArray::number(i) + ".dll\" SIZE=\"" + QByteArray::number(i * 37) + "\"/>";
    out.truncate(size);
    return out;
}

uint32_t Crc(const QByteArray& bytes)
{
    return uint32_t(crc32(0, reinterpret_cast<const Bytef*>(bytes.constData()), uInt(bytes.size())));
}

// Reads four bytes starting at offset at as a little-endian value, the byte order of the gzip
// trailer's CRC and length fields; for example, bytes 01 02 00 00 give 0x201.
uint32_t LE32(const QByteArray& bytes, qsizetype at)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= uint32_t(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    return v;
}

// Works on a copy so the check after the throw can prove DecompressIfMarked left the bytes
// untouched when it raised.
void ExpectDataErrorLeavesDataAlone(const QByteArray& damaged, const char* what)
{
    QByteArray data = damaged;
    try {
        DecompressIfMarked(data);
        ADD_FAILURE() << "no error for " << what;
    } catch (const EZDecompressionError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("data error")) << what;
    }
    EXPECT_EQ(data, damaged) << what;
}
} // namespace

TEST(Compression, OnlyAbove8192BytesWithTheExactMemberLayout)
{
    // 8192 bytes is the largest size that stays unpacked; one more byte, as below, gets packed.
    QByteArray small = Xml(8192);
    CompressIfLarge(small);
    EXPECT_EQ(small, Xml(8192));

    const QByteArray original = Xml(8193);
    QByteArray data = original;
    CompressIfLarge(data);
    ASSERT_TRUE(data.startsWith("gzipv2"));
    EXPECT_LT(data.size(), original.size());
    // After the 6-byte marker come the 10 header bytes: magic 1f 8b, method 08 (deflate), no
    // flags, zero time, zero extra flags and a zero OS byte.
    EXPECT_EQ(data.mid(6, 10), QByteArray::fromHex("1f8b0800000000000000"));
    // The member's last 8 bytes are the CRC-32 of the original data, then its length modulo 2^32.
    EXPECT_EQ(LE32(data, data.size() - 8), Crc(original));
    EXPECT_EQ(LE32(data, data.size() - 4), uint32_t(original.size()));

    // zlib's own gzip reader agrees with the member.
    z_stream zs{};
    // Window bits of 31 (15 plus 16) make zlib expect a gzip wrapper rather than a zlib one.
    ASSERT_EQ(inflateInit2(&zs, 31), Z_OK);
    // The 16 spare bytes let any extra output from inflate show up instead of being cut off by a
    // full buffer.
    QByteArray out(original.size() + 16, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(data.data() + 6);
    zs.avail_in = uInt(data.size() - 6);
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    EXPECT_EQ(inflate(&zs, Z_FINISH), Z_STREAM_END);
    // No input left over proves the member ends exactly at the end of the data, with nothing
    // trailing it.
    EXPECT_EQ(zs.avail_in, 0u);
    out.truncate(qsizetype(zs.total_out));
    inflateEnd(&zs);
    EXPECT_EQ(out, original);

    DecompressIfMarked(data);
    EXPECT_EQ(data, original);
}

TEST(Compression, UnpackingTrimsLowBytesAndLeavesUnmarkedData)
{
    const QByteArray body = Xml(20000);
    // The padding is CR, LF, space, tab, NUL and 0x1f; all of it is trimmed after unpacking,
    // leaving only the body.
    QByteArray padded = body + QByteArray("\r\n \t\0\x1f", 6);
    QByteArray marked = GzipMarker + GzipMember(padded.constData(), size_t(padded.size()));
    DecompressIfMarked(marked);
    EXPECT_EQ(marked, body);

    // A member holding nothing, or only such low bytes, unpacks to empty data.
    for (const QByteArray& nothing : {QByteArray(), QByteArray(" \r\n\0", 4)}) {
        QByteArray m = GzipMarker + GzipMember(nothing.constData(), size_t(nothing.size()));
        DecompressIfMarked(m);
        EXPECT_TRUE(m.isEmpty());
    }
    // Only the exact, case-sensitive marker at offset 0 counts: a short prefix, upper case or a
    // leading space leaves the data as it is, and so does empty data.
    for (const QByteArray& plain :
         {QByteArray("gzipv"), QByteArray("GZIPV2xyz"), QByteArray(" gzipv2"), QByteArray()}) {
        QByteArray copy = plain;
        DecompressIfMarked(copy);
        EXPECT_EQ(copy, plain);
    }
}

TEST(Compression, DamagedMembersRaiseDataError)
{
    const QByteArray body = Xml(50000);
    QByteArray good = body;
    CompressIfLarge(good);

    // A marker with no member after it is damaged data, not empty data.
    ExpectDataErrorLeavesDataAlone(GzipMarker, "marker only");
    ExpectDataErrorLeavesDataAlone(good.left(good.size() - 1), "truncated trailer");
    ExpectDataErrorLeavesDataAlone(good.left(good.size() / 2), "truncated data");
    ExpectDataErrorLeavesDataAlone(good.left(12), "truncated header");
    QByteArray badMagic = good;
    // Offset 7 is the second magic byte, since the marker takes offsets 0 to 5 and 1f sits at 6.
    badMagic[7] = char(0x8c);
    ExpectDataErrorLeavesDataAlone(badMagic, "wrong header");
    QByteArray badFlags = good;
    // Offset 9 is the gzip flags byte; 0x08 sets a flag, and any header with flags set is
    // rejected.
    badFlags[9] = char(0x08);
    ExpectDataErrorLeavesDataAlone(badFlags, "header with flags");
    QByteArray badCrc = good;
    // Offset size-6 lies inside the CRC field, which spans size-8 to size-5.
    badCrc[badCrc.size() - 6] = char(badCrc[badCrc.size() - 6] ^ 0x55);
    ExpectDataErrorLeavesDataAlone(badCrc, "CRC mismatch");
    QByteArray badLength = good;
    badLength[badLength.size() - 1] = char(0x7f);
    ExpectDataErrorLeavesDataAlone(badLength, "length mismatch");
    // Near the true length the reader unpacks (growing its buffer when the
    // field is short) and only the check at the end catches it.
    for (const int delta : {-1, 1, -40000}) {
        QByteArray nearLength = good;
        const uint32_t length = uint32_t(int64_t(body.size()) + delta);
        for (int i = 0; i < 4; ++i)
            nearLength[nearLength.size() - 4 + i] = char((length >> (8 * i)) & 0xFF);
        ExpectDataErrorLeavesDataAlone(nearLength, "length off by some bytes");
    }
    QByteArray badData = good;
    // Offsets 40 to 59 lie inside the deflate data, past the 16 bytes of marker and header.
    for (qsizetype i = 40; i < 60; ++i)
        badData[i] = char(0xff);
    ExpectDataErrorLeavesDataAlone(badData, "damaged deflate data");
}

TEST(Compression, ReadMessageBytesFromTheStreamStart)
{
    const QByteArray body = Xml(30000);
    QByteArray packed = body;
    CompressIfLarge(packed);
    QBuffer stream(&packed);
    stream.open(QIODevice::ReadOnly);
    // The device is left at offset 100 to show ReadMessageBytes still reads from offset 0.
    stream.seek(100);
    QByteArray out = "old";
    ReadMessageBytes(&stream, out);
    EXPECT_EQ(out, body);

    // A reply spooled to a file, read past its start already.
    QTemporaryFile spooled;
    ASSERT_TRUE(spooled.open());
    ASSERT_EQ(spooled.write(packed), packed.size());
    ASSERT_TRUE(spooled.seek(packed.size() / 2));
    out = "old";
    ReadMessageBytes(&spooled, out);
    EXPECT_EQ(out, body);

    QByteArray plain = "<RESULT/>\r\n";
    QBuffer plainStream(&plain);
    plainStream.open(QIODevice::ReadOnly);
    ReadMessageBytes(&plainStream, out);
    EXPECT_EQ(out, plain);

    QByteArray damaged = packed.left(packed.size() - 3);
    QBuffer damagedStream(&damaged);
    damagedStream.open(QIODevice::ReadOnly);
    out = "kept";
    // When unpacking fails, out keeps its previous content.
    EXPECT_THROW(ReadMessageBytes(&damagedStream, out), EZDecompressionError);
    EXPECT_EQ(out, QByteArray("kept"));
}
