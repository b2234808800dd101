#include "common/Base64.h"

#include <QtEndian>
#include <array>
#include <cstdint>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define OST_BASE64_AVX2 1
#endif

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

#ifdef OST_BASE64_AVX2
// All ones where lo <= c <= hi. Bytes compare as signed: those of 0x80 and
// above fall in none of the alphabet's ranges.
__attribute__((target("avx2"))) inline __m256i InRange(__m256i c, char lo, char hi)
{
    return _mm256_and_si256(_mm256_cmpgt_epi8(c, _mm256_set1_epi8(char(lo - 1))),
                            _mm256_cmpgt_epi8(_mm256_set1_epi8(char(hi + 1)), c));
}

// 32 characters at a time into 24 bytes while they are all of the alphabet;
// returns how many characters it took (a multiple of 32). Each step stores
// 28 bytes: the caller leaves that room.
__attribute__((target("avx2"))) size_t DecodeBlocksAvx2(const unsigned char* AText, size_t ASize, unsigned char* AOut)
{
    const __m256i toCombine = _mm256_set1_epi32(0x01400140);
    const __m256i toJoin = _mm256_set1_epi32(0x00011000);
    const __m256i toOrder = _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1, 2, 1, 0, 6, 5, 4,
                                             10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    size_t done = 0;
    for (; done + 32 <= ASize; done += 32) {
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(AText + done));
        const __m256i upper = InRange(c, 'A', 'Z'), lower = InRange(c, 'a', 'z'), digit = InRange(c, '0', '9');
        const __m256i plus = _mm256_cmpeq_epi8(c, _mm256_set1_epi8('+'));
        const __m256i slash = _mm256_cmpeq_epi8(c, _mm256_set1_epi8('/'));
        const __m256i valid =
            _mm256_or_si256(_mm256_or_si256(upper, lower), _mm256_or_si256(digit, _mm256_or_si256(plus, slash)));
        if (_mm256_movemask_epi8(valid) != -1)
            break;
        // The six bits of each: the character plus its range's offset.
        __m256i shift = _mm256_and_si256(upper, _mm256_set1_epi8(-65));
        shift = _mm256_or_si256(shift, _mm256_and_si256(lower, _mm256_set1_epi8(-71)));
        shift = _mm256_or_si256(shift, _mm256_and_si256(digit, _mm256_set1_epi8(4)));
        shift = _mm256_or_si256(shift, _mm256_and_si256(plus, _mm256_set1_epi8(19)));
        shift = _mm256_or_si256(shift, _mm256_and_si256(slash, _mm256_set1_epi8(16)));
        const __m256i six = _mm256_add_epi8(c, shift);
        // Pairs into 12 bits, pairs of those into 24, then the three bytes of
        // each group in order.
        const __m256i groups = _mm256_madd_epi16(_mm256_maddubs_epi16(six, toCombine), toJoin);
        const __m256i bytes = _mm256_shuffle_epi8(groups, toOrder);
        unsigned char* o = AOut + done / 4 * 3;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm256_castsi256_si128(bytes));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 12), _mm256_extracti128_si256(bytes, 1));
    }
    return done;
}

bool HasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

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
#ifdef OST_BASE64_AVX2
    // The last block's store reaches 4 bytes past its 24: 8 characters spare.
    if (HasAvx2() && n >= 40) {
        i = DecodeBlocksAvx2(p, n - 8, o);
        o += i / 4 * 3;
    }
#endif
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
