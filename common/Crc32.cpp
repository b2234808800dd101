#include "common/Crc32.h"

#include "common/FileErrors.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <isa-l/crc.h>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <zlib.h>

namespace {
constexpr size_t ReadBlock = size_t(1) << 20;
// Above this size two threads share the work: copying the file out of the
// page cache costs about as much as the checksum itself.
constexpr off_t SplitSize = off_t(16) << 20;

struct RangeCrc {
    uLong crc = 0;
    off_t length = 0;
    int error = 0;
};

// CRC of [from, to) of the file; to < 0 reads on to the end of the file.
RangeCrc CrcOfRange(int fd, off_t from, off_t to)
{
    RangeCrc r;
    r.crc = 0;
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[ReadBlock]);
    off_t at = from;
    for (;;) {
        size_t want = ReadBlock;
        if (to >= 0) {
            if (at >= to)
                break;
            want = size_t(std::min<off_t>(off_t(ReadBlock), to - at));
        }
        const ssize_t n = ::pread(fd, buffer.get(), want, at);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            r.error = errno;
            break;
        }
        if (n == 0)
            break;
        r.crc = UpdateCRC32(uint32_t(r.crc), buffer.get(), size_t(n));
        at += n;
    }
    r.length = at - from;
    return r;
}
} // namespace

uint32_t UpdateCRC32(uint32_t crc, const void* data, size_t size)
{
    // ISA-L's is many times zlib's speed (carry-less multiplication) and
    // chains the same way.
    return crc32_gzip_refl(crc, static_cast<const unsigned char*>(data), size);
}

uint32_t StreamCRC32(QIODevice* stream)
{
    if (!stream || !stream->isOpen())
        return 0;
    const qint64 saved = stream->pos();
    if (!stream->isSequential())
        stream->seek(0);
    uint32_t crc = 0;
    char block[4096];
    for (;;) {
        const qint64 n = stream->read(block, sizeof block);
        if (n <= 0)
            break;
        crc = UpdateCRC32(crc, block, size_t(n));
    }
    if (!stream->isSequential())
        stream->seek(saved);
    return crc;
}

uint32_t FileCRC32(const QString& fileName)
{
    const int fd = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        RaiseFOpenError(fileName, QString::fromLocal8Bit(std::strerror(errno)));
    struct stat st {};
    const off_t size = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? st.st_size : 0;
    RangeCrc head, tail;
    if (size >= SplitSize) {
        // The second half runs on to the end, so a file that grows meanwhile
        // is read as far as a single pass would read it.
        const off_t half = size / 2;
        std::thread helper([&] { tail = CrcOfRange(fd, half, -1); });
        head = CrcOfRange(fd, 0, half);
        helper.join();
        if (head.length < half)
            tail = RangeCrc{0, 0, tail.error}; // shrunk below the split
        head.crc = crc32_combine64(head.crc, tail.crc, tail.length);
        head.error = head.error ? head.error : tail.error;
    } else {
        head = CrcOfRange(fd, 0, -1);
    }
    ::close(fd);
    if (head.error)
        RaiseReadError(fileName, QString::fromLocal8Bit(std::strerror(head.error)));
    return uint32_t(head.crc);
}
