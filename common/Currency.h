#pragma once
// TCurrency: a fixed-point number with four decimals, held exactly as a signed
// 64-bit count of ten-thousandths (-922337203685477.5808 to
// 922337203685477.5807), as the server's data versions are.

#include <QString>
#include <compare>
#include <cstdint>

class TCurrency {
public:
    constexpr TCurrency() = default;
    static constexpr TCurrency FromUnits(int64_t AUnits)
    {
        TCurrency value;
        value.FUnits = AUnits;
        return value;
    }
    // The value in ten-thousandths.
    constexpr int64_t Units() const { return FUnits; }
    constexpr auto operator<=>(const TCurrency&) const = default;

private:
    int64_t FUnits = 0;
};

// The decimal text in the user's number format, without group separators and
// without trailing zeros in the decimals: "3", "12.5", "-0.0001".
QString CurrToStr(TCurrency AValue);
// Reads a decimal text in the user's number format or the C one (an optional
// sign, digits, one decimal separator); decimals beyond the fourth round half
// away from zero. Anything else, or a value out of range, raises
// EConvertError "'<text>' is not a valid floating point value".
TCurrency StrToCurr(const QString& AText);
