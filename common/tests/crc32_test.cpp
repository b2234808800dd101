/*
 * Checks the CRC-32 helpers against zlib's crc32. StreamCRC32 works over a QIODevice, FileCRC32
 * over a path, and UpdateCRC32 carries on from a previous value. The stream checks cover a null
 * device, an empty device and sizes around 4096 bytes. The file checks also cover the errors
 * raised for a missing file and for a folder.
 */
#include "common/Crc32.h"
#include "common/tests/TestBytes.h"
#include "platform/Exceptions.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <zlib.h>

namespace {
uint32_t Reference(const QByteArray& bytes)
{
    return uint32_t(crc32(0, reinterpret_cast<const Bytef*>(bytes.constData()), uInt(bytes.size())));
}
} // namespace

TEST(Crc32, StreamFromStartAndPositionRestored)
{
    EXPECT_EQ(StreamCRC32(nullptr), 0u);
    QByteArray empty;
    QBuffer emptyBuffer(&empty);
    emptyBuffer.open(QIODevice::ReadOnly);
    EXPECT_EQ(StreamCRC32(&emptyBuffer), 0u);

    QByteArray check("123456789");
    QBuffer small(&check);
    small.open(QIODevice::ReadOnly);
    // 0xCBF43926 is the standard CRC-32 check value for the ASCII text "123456789".
    EXPECT_EQ(StreamCRC32(&small), 0xCBF43926u);

    for (qsizetype size : {qsizetype(1), qsizetype(4095), qsizetype(4096), qsizetype(4097), qsizetype(100000)}) {
        QByteArray bytes = PatternBytes(size);
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        // Starting from the middle shows that the CRC still covers the whole device from byte 0,
        // and that the position is put back afterwards.
        buffer.seek(size / 2);
        EXPECT_EQ(StreamCRC32(&buffer), Reference(bytes)) << size;
        EXPECT_EQ(buffer.pos(), size / 2);
    }
}

TEST(Crc32, FileAndUnopenableFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("данные.bin"));
    // Small, across the read buffer, and large enough to be split in two.
    for (qsizetype size : {qsizetype(0), qsizetype(3 * (1 << 20) + 17), qsizetype((16 << 20) + 12345)}) {
        const QByteArray bytes = PatternBytes(size);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        EXPECT_EQ(FileCRC32(path), Reference(bytes)) << size;
    }

    const QString missing = dir.filePath(QStringLiteral("missing.bin"));
    try {
        FileCRC32(missing);
        FAIL() << "no error";
    } catch (const EFOpenError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Cannot open file \"%1\". No such file or directory").arg(missing));
    }
    EXPECT_THROW(FileCRC32(dir.path()), EInOutError); // a folder opens but cannot be read
}

TEST(Crc32, UpdateGoesOnLikeZlib)
{
    const QByteArray bytes = PatternBytes(100003);
    EXPECT_EQ(UpdateCRC32(0, nullptr, 0), 0u);
    EXPECT_EQ(UpdateCRC32(0, bytes.constData(), size_t(bytes.size())), Reference(bytes));
    for (qsizetype cut : {0, 1, 4095, 65536, 100002}) {
        // The CRC of the first cut bytes, fed back as the starting value for the rest, must give
        // the CRC of the whole buffer; cuts of 0 and 100002 test an empty head and a one-byte
        // tail.
        const uint32_t head = UpdateCRC32(0, bytes.constData(), size_t(cut));
        EXPECT_EQ(UpdateCRC32(head, bytes.constData() + cut, size_t(bytes.size() - cut)), Reference(bytes)) << cut;
    }
}
