#pragma once
// Class and interface identifiers of the component-object runtime. The
// layout is the classic 16-byte one, so a GUID can cross a shared-object
// boundary as plain data; the text form is braced upper-case hexadecimal,
// "{00000000-0000-0000-C000-000000000046}" (platform/ComText.h). This header
// and ComBase.h, ComObject.h, ComLibrary.h need nothing but the C++ library,
// so component libraries can use them alone.

#include <cstddef>
#include <cstdint>

struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];

    friend constexpr bool operator==(const GUID& a, const GUID& b)
    {
        if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3)
            return false;
        for (int i = 0; i < 8; ++i)
            if (a.Data4[i] != b.Data4[i])
                return false;
        return true;
    }
};
static_assert(sizeof(GUID) == 16);

using IID = GUID;
using CLSID = GUID;

namespace ost_guid_detail {
constexpr int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Parses "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (braces optional, any case).
constexpr bool Parse(const char* text, std::size_t length, GUID& out)
{
    if (length == 38) {
        if (text[0] != '{' || text[37] != '}')
            return false;
        ++text;
        length = 36;
    }
    if (length != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-')
        return false;
    uint8_t bytes[16] = {};
    int n = 0;
    for (std::size_t i = 0; i < 36; i += 2) {
        if (i == 8 || i == 13 || i == 18 || i == 23)
            ++i;
        const int hi = HexDigit(text[i]);
        const int lo = HexDigit(text[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        bytes[n++] = uint8_t(hi * 16 + lo);
    }
    out.Data1 = uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
    out.Data2 = uint16_t(bytes[4] << 8 | bytes[5]);
    out.Data3 = uint16_t(bytes[6] << 8 | bytes[7]);
    for (int i = 0; i < 8; ++i)
        out.Data4[i] = bytes[8 + i];
    return true;
}
} // namespace ost_guid_detail

// A GUID from a literal, checked at compile time:
//   constexpr CLSID CLSID_Orb = MakeGuid("{7A2B...}");
template <std::size_t N>
consteval GUID MakeGuid(const char (&text)[N])
{
    GUID g{};
    if (!ost_guid_detail::Parse(text, N - 1, g))
        throw "malformed GUID literal";
    return g;
}
