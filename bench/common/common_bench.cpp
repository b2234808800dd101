// Common services against the libraries they stand on, in one run:
//   FileCRC32 of a 256 MiB file in the page cache vs zlib crc32 in memory;
//   CompressIfLarge / DecompressIfMarked of a 10 MiB XML message vs zlib
//   making / reading the same gzip member itself;
//   ExtractTagCData over a 50 MiB fetch reply, and over one twice as large.
// Each figure is the best of several rounds; ratios are printed, not asserted.

#include "common/Compression.h"
#include "common/Crc32.h"
#include "common/XmlText.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <malloc.h>
#include <cstdio>
#include <functional>
#include <zlib.h>

namespace {
// Runs work `rounds` times and returns the shortest wall-clock time in seconds, so one round
// slowed by a cache miss or a scheduler pause does not raise the figure. With zero rounds it
// returns 1e30.
double BestSeconds(int rounds, const std::function<void()>& work)
{
    double best = 1e30;
    for (int i = 0; i < rounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
        best = std::min(best, spent.count());
    }
    return best;
}

// The stores into this volatile make the compiler keep calls whose results nothing else reads.
volatile uint64_t gSink; // keeps results alive

// Fills the buffer eight bytes per xorshift step from a fixed seed, so every run hashes and writes
// the same bytes.
QByteArray Pseudorandom(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    uint64_t x = 0x9E3779B97F4A7C15ull;
    for (qsizetype i = 0; i + 8 <= size; i += 8) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        memcpy(bytes.data() + i, &x, 8);
    }
    return bytes;
}

// The loop tests the length before appending, so the text can pass size - 32 by one FILE element
// plus the closing tags; reserving size + 256 gives room for that tail.
QByteArray XmlMessage(qsizetype size)
{
    QByteArray out;
    out.reserve(size + 256);
    out += "<?xml version=\"1.0\"?><CLIENTUPDATE action=\"compare_files\"><FILES>";
    // `i % 977` repeats the module names while the other attributes keep changing, so the message
    // holds many recurring substrings for deflate.
    for (int i = 0; out.size() < size - 32; ++i)
        out += "<FILE NAME=\"bin\\module" + QByteArray::number(i % 977) + "\\lib" + QByteArray::number(i) +
               ".dll\" SIZE=\"" + QByteArray::number(i * 7919 % 10000019) +
               "\" TIME=\"2020-05-01T13:45:" + QByteArray::number(10 + i % 50) + ".250\" CRC=\"" +
               QByteArray::number(uint(i) * 2654435761u, 16) + "\"/>";
    out += "</FILES></CLIENTUPDATE>";
    return out;
}

// Grows tab-separated rows until they reach `chars` UTF-16 units, then wraps them in one RESULT
// CDATA. The Cyrillic text makes the UTF-8 size differ from the in-memory size, and BenchExtract
// prints both.
QString FetchReply(qsizetype chars)
{
    QString rows;
    rows.reserve(chars + 64);
    for (int i = 0; rows.size() < chars; ++i)
        rows += QStringLiteral("%1\t2020-05-01T13:45:00.250\tСчёт №%2 по договору\t%3.50\r\n")
                    .arg(i)
                    .arg(i * 31)
                    .arg(i % 100000);
    return QStringLiteral("<DATASETFETCH><HEADER><![CDATA[ID\tDATE\tNAME\tSUM]]></HEADER><RESULT><![CDATA[") + rows +
           QStringLiteral("]]></RESULT></DATASETFETCH>");
}

void BenchCrc()
{
    // 256 << 20 = 268 435 456 bytes, that is 256 MiB.
    constexpr qsizetype Size = qsizetype(256) << 20;
    const QByteArray bytes = Pseudorandom(Size);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("crc.bin"));
    {
        // The enclosing braces destroy the QFile here, which closes and flushes it before
        // FileCRC32 opens the same path.
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
    }
    // One untimed read pulls the file into the page cache, so the timed rounds measure hashing of
    // cached pages rather than disk reads.
    gSink = FileCRC32(path); // into the page cache
    uint32_t fileCrc = 0, memCrc = 0;
    const double file = BestSeconds(5, [&] { fileCrc = FileCRC32(path); });
    const double mem = BestSeconds(5, [&] {
        // crc32_z takes a size_t length, so the whole 256 MiB buffer is hashed in one call from a
        // starting value of 0.
        memCrc = uint32_t(crc32_z(0, reinterpret_cast<const Bytef*>(bytes.constData()), size_t(bytes.size())));
    });
    // The mismatch note compares the CRCs left by the last round of each loop.
    std::printf(
        "FileCRC32 256 MiB (page cache): %.1f ms, zlib crc32 in memory: %.1f ms, ratio %.3f (target <= 1.15)%s\n",
        file * 1e3, mem * 1e3, file / mem, fileCrc == memCrc ? "" : "  CRC MISMATCH");
}

void BenchCompression()
{
    const QByteArray message = XmlMessage(qsizetype(10) << 20);
    QByteArray packed;
    const double ours = BestSeconds(5, [&] {
        // CompressIfLarge works on its argument in place, so each round first copies the plain
        // message back; otherwise round two would compress the output of round one.
        packed = message;
        CompressIfLarge(packed);
    });
    // The output buffer is compressBound plus 64 bytes, so a single deflate call with Z_FINISH has
    // room to finish the stream.
    QByteArray reference(qsizetype(compressBound(uLong(message.size()))) + 64, Qt::Uninitialized);
    size_t referenceSize = 0;
    const double zlibDeflate = BestSeconds(5, [&] {
        z_stream zs{};
        // MAX_WBITS + 16 makes zlib write a gzip header and trailer around the deflate data.
        deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, MAX_WBITS + 16, 9, Z_DEFAULT_STRATEGY);
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(message.constData()));
        zs.avail_in = uInt(message.size());
        zs.next_out = reinterpret_cast<Bytef*>(reference.data());
        zs.avail_out = uInt(reference.size());
        deflate(&zs, Z_FINISH);
        referenceSize = zs.total_out;
        deflateEnd(&zs);
    });
    std::printf("CompressIfLarge 10 MiB XML: %.1f ms, zlib deflate (gzip, level 6, memLevel 9): %.1f ms, ratio %.3f "
                "(target <= 1.1); sizes %lld / %zu\n",
                ours * 1e3, zlibDeflate * 1e3, ours / zlibDeflate, (long long)packed.size(), referenceSize);

    QByteArray unpacked;
    const double oursInflate = BestSeconds(7, [&] {
        // DecompressIfMarked also works in place, so each round restores the packed copy first.
        unpacked = packed;
        DecompressIfMarked(unpacked);
    });
    // Leaves room for the whole message plus one byte, so one inflate call with Z_FINISH can write
    // all of it.
    QByteArray out(message.size() + 1, Qt::Uninitialized);
    const double zlibInflate = BestSeconds(7, [&] {
        z_stream zs{};
        inflateInit2(&zs, MAX_WBITS + 16);
        // zlib reads the packed buffer from its seventh byte on, so the reference inflates only
        // what follows the first 6 bytes of CompressIfLarge's output.
        zs.next_in = reinterpret_cast<Bytef*>(packed.data() + 6);
        zs.avail_in = uInt(packed.size() - 6);
        zs.next_out = reinterpret_cast<Bytef*>(out.data());
        zs.avail_out = uInt(out.size());
        inflate(&zs, Z_FINISH);
        inflateEnd(&zs);
    });
    std::printf("DecompressIfMarked 10 MiB XML: %.1f ms, zlib inflate (gzip): %.1f ms, ratio %.3f (target <= 1.1)%s\n",
                oursInflate * 1e3, zlibInflate * 1e3, oursInflate / zlibInflate,
                unpacked == message ? "" : "  MISMATCH");
}

void BenchExtract(const char* heap)
{
    constexpr qsizetype Chars = qsizetype(50) << 20;
    double seconds[2] = {};
    std::printf("-- %s\n", heap);
    for (int k = 0; k < 2; ++k) {
        // Chars << k gives 52 428 800 characters for k = 0 and 104 857 600 for k = 1.
        const QString reply = FetchReply(Chars << k);
        QString value;
        seconds[k] = BestSeconds(5, [&] {
            // clear plus squeeze releases the previous value's buffer before each round, so every
            // extraction allocates its result afresh; this is the allocation pattern the comment
            // in main describes.
            value.clear();
            value.squeeze();
            ExtractTagCData(reply, QStringLiteral("RESULT"), value);
        });
        gSink = uint64_t(value.size());
        // The UTF-8 conversion happens outside the timed rounds. The MB/s figure counts UTF-8
        // bytes, not the UTF-16 bytes in memory.
        const double mb = double(reply.toUtf8().size()) / 1e6;
        const double utf16 = double(reply.size()) * 2 / 1e6;
        std::printf("ExtractTagCData %d Mi-character fetch reply (%.0f MB as UTF-8, %.0f MB in memory): %.1f ms, "
                    "%.0f MB/s of UTF-8 (target >= 300)\n",
                    50 << k, mb, utf16, seconds[k] * 1e3, mb / seconds[k]);
    }
    // If the cost were linear in the reply's length, this ratio would be near 2.
    std::printf("ExtractTagCData doubling the reply: time ratio %.3f (target <= 2.2)\n", seconds[1] / seconds[0]);
}
} // namespace

int main(int argc, char** argv)
{
    // A first argument of crc, compression or xml runs that part alone; with no argument all three
    // run.
    const QString only = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (only.isEmpty() || only == QLatin1String("crc"))
        BenchCrc();
    if (only.isEmpty() || only == QLatin1String("compression"))
        BenchCompression();
    if (only.isEmpty() || only == QLatin1String("xml")) {
        // The value is a new string of 100-200 MB. glibc maps blocks that large
        // afresh for every call, and on virtual machines the first touch of
        // each page can cost more than the work: so the figures are printed
        // once with fresh memory and once with the heap keeping its pages.
        BenchExtract("fresh memory for every value (glibc default)");
        // With both thresholds at 1 GiB, glibc serves blocks of this size from the heap and keeps
        // the freed pages instead of unmapping them.
        mallopt(M_MMAP_THRESHOLD, 1 << 30);
        mallopt(M_TRIM_THRESHOLD, 1 << 30);
        BenchExtract("heap keeps its pages (M_MMAP_THRESHOLD and M_TRIM_THRESHOLD 1 GiB)");
    }
    return 0;
}
