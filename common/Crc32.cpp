#include "common/Crc32.h"

#include "common/FileErrors.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <zlib.h>

uint32_t StreamCRC32(QIODevice* stream)
{
    if (!stream || !stream->isOpen())
        return 0;
    const qint64 saved = stream->pos();
    if (!stream->isSequential())
        stream->seek(0);
    uLong crc = crc32(0L, Z_NULL, 0);
    char block[4096];
    for (;;) {
        const qint64 n = stream->read(block, sizeof block);
        if (n <= 0)
            break;
        crc = crc32_z(crc, reinterpret_cast<const Bytef*>(block), size_t(n));
    }
    if (!stream->isSequential())
        stream->seek(saved);
    return uint32_t(crc);
}

uint32_t FileCRC32(const QString& fileName)
{
    // Read with plain read() and a large buffer: the file may be hundreds of
    // megabytes, and small blocks cost more than the checksum itself.
    const QByteArray name = QFile::encodeName(fileName);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        RaiseFOpenError(fileName, QString::fromLocal8Bit(std::strerror(errno)));
    constexpr size_t BufferSize = 1 << 20;
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[BufferSize]);
    uLong crc = crc32(0L, Z_NULL, 0);
    for (;;) {
        const ssize_t n = ::read(fd, buffer.get(), BufferSize);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int code = errno;
            ::close(fd);
            RaiseReadError(fileName, QString::fromLocal8Bit(std::strerror(code)));
        }
        if (n == 0)
            break;
        crc = crc32_z(crc, buffer.get(), size_t(n));
    }
    ::close(fd);
    return uint32_t(crc);
}
