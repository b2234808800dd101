#include "common/Base64.h"

#include <QtEndian>
#include <array>
#include <cstdint>

namespace {

constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Set by every character outside the alphabet; above the 24 bits of a group.
constexpr uint32_t Bad = 0x01FFFFFF;

// The bits that the character at place APlace (0 to 3) of a group of four
// puts into the group's three bytes, in their order (first byte lowest), so
// that a group is four lookups, three ORs and one store.
constexpr std::array<uint32_t, 256> MakeTable(int APlace)
{
    std::array<uint32_t, 256> t{};
    for (auto& v : t)
        v = Bad;
    for (uint32_t i = 0; i < 64; ++i) {
        uint32_t bits = 0;
        switch (APlace) {
        case 0:
            bits = i << 2;
            break;
        case 1:
            bits = (i >> 4) | ((i & 0xF) << 4) << 8;
            break;
        case 2:
            bits = (i >> 2) << 8 | ((i & 3) << 6) << 16;
            break;
        default:
            bits = i << 16;
            break;
        }
        t[static_cast<unsigned char>(Alphabet[i])] = bits;
    }
    return t;
}
constexpr std::array<uint32_t, 256> Table0 = MakeTable(0);
constexpr std::array<uint32_t, 256> Table1 = MakeTable(1);
constexpr std::array<uint32_t, 256> Table2 = MakeTable(2);
constexpr std::array<uint32_t, 256> Table3 = MakeTable(3);

// Each character's six bits; -1 outside the alphabet.
int SixBits(unsigned char c)
{
    const uint32_t v = Table3[c];
    return v == Bad ? -1 : int(v >> 16);
}

} // namespace

QByteArray DecodeBase64(const char* text, size_t size)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    size_t n = size;
    // Up to two "=" close the text.
    if (n > 0 && p[n - 1] == '=')
        --n;
    if (n > 0 && p[n - 1] == '=')
        --n;
    // One byte more than the content: each group stores four.
    QByteArray out(qsizetype(n / 4 * 3 + 3), Qt::Uninitialized);
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const uint32_t v = Table0[p[i]] | Table1[p[i + 1]] | Table2[p[i + 2]] | Table3[p[i + 3]];
        if (v >= Bad) // a line break, a blank, "=" inside: the general rule
            return QByteArray::fromBase64(QByteArray::fromRawData(text, qsizetype(size)));
        qToLittleEndian<quint32>(v, o);
        o += 3;
    }
    // Two or three characters left make one or two bytes; one alone none.
    uint32_t acc = 0;
    int bits = 0;
    for (; i < n; ++i) {
        const int six = SixBits(p[i]);
        if (six < 0)
            return QByteArray::fromBase64(QByteArray::fromRawData(text, qsizetype(size)));
        acc = acc << 6 | uint32_t(six);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            *o++ = static_cast<unsigned char>(acc >> bits);
        }
    }
    out.truncate(qsizetype(o - reinterpret_cast<unsigned char*>(out.data())));
    return out;
}
