// The fixed-point value with four decimals and its text in the user's format.

#include "common/Currency.h"
#include "platform/Exceptions.h"

#include "common/tests/QtPrinters.h"

#include <QLocale>
#include <gtest/gtest.h>
#include <limits>

namespace {
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

class CurrencyText : public ::testing::Test {
protected:
    // Tests change the default locale, so C is restored after each one to keep later tests away
    // from the Russian decimal comma.
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
};
} // namespace

TEST_F(CurrencyText, WrittenExactlyWithoutTrailingZeros)
{
    QLocale::setDefault(QLocale::c());
    // Units are ten-thousandths, so 125000 is 12.5 and 1 is 0.0001; whole values are written with
    // no separator at all.
    const std::pair<int64_t, const char*> cases[] = {
        {0, "0"},
        {30000, "3"},
        {125000, "12.5"},
        {12340000, "1234"},
        {1, "0.0001"},
        {-1, "-0.0001"},
        {-12345678, "-1234.5678"},
        {kMax, "922337203685477.5807"},
        {kMin, "-922337203685477.5808"},
    };
    for (const auto& [units, text] : cases) {
        EXPECT_EQ(CurrToStr(TCurrency::FromUnits(units)), QString::fromLatin1(text));
        // Reading the written text back must give the same units, which shows the text is exact
        // even at the extremes.
        EXPECT_EQ(StrToCurr(QString::fromLatin1(text)).Units(), units) << text;
    }
    // In the Russian locale the decimal separator is a comma.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    EXPECT_EQ(CurrToStr(TCurrency::FromUnits(kMax)), "922337203685477,5807");
    EXPECT_EQ(CurrToStr(TCurrency::FromUnits(-12345678)), "-1234,5678");
}

TEST_F(CurrencyText, ReadInTheUsersOrTheCFormat)
{
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    // Under the Russian default, both comma and dot are read, along with surrounding spaces, a
    // plus sign, a missing integer or fraction part, and leading zeros.
    const std::pair<const char*, int64_t> cases[] = {
        {"922337203685477,5807", kMax},
        {"922337203685477.5807", kMax},
        {" -922337203685477,5808 ", kMin},
        {"+2", 20000},
        {"7,", 70000},
        {",5", 5000},
        {"0012.50", 125000},
        // Beyond four decimals: rounded half away from zero.
        {"1.00005", 10001},
        {"-1.00004999", -10000},
        {"-1,00005", -10001},
    };
    for (const auto& [text, units] : cases)
        EXPECT_EQ(StrToCurr(QString::fromUtf8(text)).Units(), units) << text;
}

TEST_F(CurrencyText, NotANumberRaises)
{
    // Every one of these must raise: 922337203685477.5808 is one unit above the maximum, and
    // 922337203685477.58075 rounds up past it.
    for (const char* text :
         {"", "abc", "1.2.3", "1,2.3", "1 000", "--1", "-", ".", "1e3", "0x10", "922337203685477.5808",
          "-922337203685477.5809", "99999999999999999999", "922337203685477.58075"}) {
        try {
            StrToCurr(QString::fromLatin1(text));
            ADD_FAILURE() << text;
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(),
                      QStringLiteral("'%1' is not a valid floating point value").arg(QString::fromLatin1(text)));
        }
    }
}
