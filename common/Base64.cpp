#include "common/Base64.h"

#include <array>

namespace {

// Each character's six bits; -1 for every character outside the alphabet.
constexpr std::array<signed char, 256> MakeTable()
{
    std::array<signed char, 256> t{};
    for (auto& v : t)
        v = -1;
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i)
        t[static_cast<unsigned char>(alphabet[i])] = static_cast<signed char>(i);
    return t;
}
constexpr std::array<signed char, 256> Table = MakeTable();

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
    QByteArray out(qsizetype(n / 4 * 3 + 2), Qt::Uninitialized);
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const int32_t v = int32_t(Table[p[i]]) << 18 | int32_t(Table[p[i + 1]]) << 12 | int32_t(Table[p[i + 2]]) << 6 |
                          int32_t(Table[p[i + 3]]);
        if (v < 0) // a line break, a blank, "=" inside: the general rule
            return QByteArray::fromBase64(QByteArray::fromRawData(text, qsizetype(size)));
        *o++ = static_cast<unsigned char>(v >> 16);
        *o++ = static_cast<unsigned char>(v >> 8);
        *o++ = static_cast<unsigned char>(v);
    }
    // Two or three characters left make one or two bytes; one alone none.
    uint32_t acc = 0;
    int bits = 0;
    for (; i < n; ++i) {
        if (Table[p[i]] < 0)
            return QByteArray::fromBase64(QByteArray::fromRawData(text, qsizetype(size)));
        acc = acc << 6 | uint32_t(Table[p[i]]);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            *o++ = static_cast<unsigned char>(acc >> bits);
        }
    }
    out.truncate(qsizetype(o - reinterpret_cast<unsigned char*>(out.data())));
    return out;
}
