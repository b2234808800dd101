// The floor of a server update's own work, for run.sh: replays the get_file
// replies that reference_client.py recorded (still packed, as they came off
// the wire) and does only what must be done with them: read each reply,
// inflate its "gzipv2" gzip member (zlib), base64-decode the FILE element's
// text, CRC-32 each file against the server's checksum and write the files
// below the target folder. Plain C++ and zlib, nothing of the updater.
// Prints the processor time (user + system) of that loop in seconds.
// Usage: updater_server_reference <capture> <target folder>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>

namespace {

[[noreturn]] void Fail(const std::string& AWhat)
{
    std::fprintf(stderr, "updater_server_reference: %s\n", AWhat.c_str());
    std::exit(1);
}

double CpuSeconds()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

bool ReadLine(FILE* AIn, std::string& ALine)
{
    ALine.clear();
    int c;
    while ((c = std::fgetc(AIn)) != EOF && c != '\n')
        ALine += char(c);
    return c != EOF || !ALine.empty();
}

// The gzip member after the "gzipv2" marker, into AOut; the reply as it is
// when it is not marked.
void Unpack(z_stream& AZ, const std::vector<char>& AReply, std::vector<char>& AOut)
{
    if (AReply.size() < 6 || std::memcmp(AReply.data(), "gzipv2", 6) != 0) {
        AOut = AReply;
        return;
    }
    inflateReset(&AZ);
    AZ.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(AReply.data() + 6));
    AZ.avail_in = uInt(AReply.size() - 6);
    size_t produced = 0;
    for (;;) {
        if (AOut.size() < produced + 65536)
            AOut.resize(produced + 262144);
        AZ.next_out = reinterpret_cast<Bytef*>(AOut.data() + produced);
        AZ.avail_out = uInt(AOut.size() - produced);
        const uInt before = AZ.avail_out;
        const int rc = inflate(&AZ, Z_NO_FLUSH);
        produced += before - AZ.avail_out;
        if (rc == Z_STREAM_END)
            break;
        if (rc != Z_OK)
            Fail("damaged reply");
    }
    AOut.resize(produced);
}

signed char DecodeTable[256];

void InitTable()
{
    std::memset(DecodeTable, -1, sizeof DecodeTable);
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i)
        DecodeTable[static_cast<unsigned char>(alphabet[i])] = static_cast<signed char>(i);
}

// The bytes of the base64 text [ABegin, AEnd): four characters at a time,
// the padding at the end.
void Base64Decode(const char* ABegin, const char* AEnd, std::vector<unsigned char>& AOut)
{
    while (AEnd > ABegin && AEnd[-1] == '=')
        --AEnd;
    const size_t n = size_t(AEnd - ABegin);
    AOut.resize(n / 4 * 3 + 3);
    unsigned char* o = AOut.data();
    const auto* p = reinterpret_cast<const unsigned char*>(ABegin);
    const auto* end = reinterpret_cast<const unsigned char*>(AEnd);
    for (; end - p >= 4; p += 4) {
        const int32_t v = int32_t(DecodeTable[p[0]]) << 18 | int32_t(DecodeTable[p[1]]) << 12 |
                          int32_t(DecodeTable[p[2]]) << 6 | int32_t(DecodeTable[p[3]]);
        if (v < 0)
            Fail("bad base64");
        *o++ = static_cast<unsigned char>(v >> 16);
        *o++ = static_cast<unsigned char>(v >> 8);
        *o++ = static_cast<unsigned char>(v);
    }
    uint32_t acc = 0;
    int bits = 0;
    for (; p < end; ++p) {
        acc = (acc << 6) | uint32_t(DecodeTable[*p] & 63);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            *o++ = static_cast<unsigned char>(acc >> bits);
        }
    }
    AOut.resize(size_t(o - AOut.data()));
}

void MakePath(const std::string& AFile)
{
    for (size_t i = 1; i < AFile.size(); ++i)
        if (AFile[i] == '/') {
            const std::string folder = AFile.substr(0, i);
            if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST)
                Fail("cannot create " + folder);
        }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        Fail("usage: updater_server_reference <capture> <target folder>");
    InitTable();
    const double start = CpuSeconds();
    FILE* in = std::fopen(argv[1], "rb");
    if (!in)
        Fail(std::string("cannot open ") + argv[1]);
    z_stream z{};
    if (inflateInit2(&z, MAX_WBITS + 16) != Z_OK)
        Fail("inflateInit2");
    std::string line;
    std::vector<char> reply, text;
    std::vector<unsigned char> data;
    FILE* out = nullptr;
    std::string outName;
    uLong crc = 0, expected = 0;
    long files = 0;
    auto closeFile = [&] {
        if (!out)
            return;
        if (std::fclose(out) != 0)
            Fail("cannot write " + outName);
        if (crc != expected)
            Fail("CRC mismatch in " + outName);
        out = nullptr;
    };
    while (ReadLine(in, line)) {
        if (line.rfind("F ", 0) == 0) {
            closeFile();
            const size_t space = line.find(' ', 2);
            expected = std::strtoul(line.c_str() + 2, nullptr, 10);
            std::string name = line.substr(space + 1);
            for (char& c : name)
                if (c == '\\')
                    c = '/';
            outName = std::string(argv[2]) + name;
            MakePath(outName);
            out = std::fopen(outName.c_str(), "wb");
            if (!out)
                Fail("cannot create " + outName);
            crc = crc32(0L, Z_NULL, 0);
            ++files;
        } else if (line.rfind("C ", 0) == 0) {
            reply.resize(std::strtoul(line.c_str() + 2, nullptr, 10));
            if (std::fread(reply.data(), 1, reply.size(), in) != reply.size())
                Fail("truncated capture");
            Unpack(z, reply, text);
            const std::string_view view(text.data(), text.size());
            const size_t open = view.find("<FILE>");
            const size_t close = view.find("</FILE>");
            if (open == std::string_view::npos || close == std::string_view::npos || !out)
                continue; // an empty chunk
            Base64Decode(text.data() + open + 6, text.data() + close, data);
            crc = crc32_z(crc, data.data(), data.size());
            if (std::fwrite(data.data(), 1, data.size(), out) != data.size())
                Fail("cannot write " + outName);
        } else {
            Fail("bad capture line: " + line);
        }
    }
    closeFile();
    inflateEnd(&z);
    std::fclose(in);
    std::printf("%.3f %ld\n", CpuSeconds() - start, files);
    return 0;
}
