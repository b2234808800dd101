/*
 * Converts TCurrency to and from decimal text using only integer arithmetic on the count of
 * ten-thousandths, never floating point. CurrToStr splits the magnitude into a whole part and a
 * four-digit fraction. StrToCurr scans the text once, collecting an unsigned magnitude, and rounds
 * on a fifth decimal. It applies the sign and the signed range check last.
 */
#include "common/Currency.h"

#include "platform/Exceptions.h"

#include <QLocale>
#include <limits>

namespace {
// Units per whole: four decimals.
constexpr uint64_t kScale = 10000;

[[noreturn]] void RaiseNotANumber(const QString& AText)
{
    throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(AText));
}
} // namespace

QString CurrToStr(TCurrency AValue)
{
    const QLocale locale;
    const int64_t units = AValue.Units();
    // The magnitude as unsigned, so that the smallest value has one too.
    const uint64_t magnitude = units < 0 ? 0 - uint64_t(units) : uint64_t(units);
    QString text = units < 0 ? locale.negativeSign() : QString();
    text += QString::number(magnitude / kScale);
    if (const uint64_t fraction = magnitude % kScale) {
        // The fraction is padded to four digits before the zeros are chopped, so leading zeros
        // survive: 120500 units gives 12 and 500, then "0500", then "05", and so "12.05".
        QString digits = QStringLiteral("%1").arg(fraction, 4, 10, QLatin1Char('0'));
        while (digits.endsWith(QLatin1Char('0')))
            digits.chop(1);
        text += locale.decimalPoint() + digits;
    }
    return text;
}

TCurrency StrToCurr(const QString& AText)
{
    const QLocale locale;
    QStringView text = QStringView(AText).trimmed();
    bool negative = false;
    // The locale's sign and the ASCII one are both accepted, so text in the C format reads in any
    // locale.
    if (text.startsWith(locale.negativeSign()) || text.startsWith(QLatin1Char('-'))) {
        negative = true;
        text = text.mid(text.startsWith(locale.negativeSign()) ? locale.negativeSign().size() : 1);
    } else if (text.startsWith(locale.positiveSign()) || text.startsWith(QLatin1Char('+'))) {
        text = text.mid(text.startsWith(locale.positiveSign()) ? locale.positiveSign().size() : 1);
    }

    const QString point = locale.decimalPoint();
    uint64_t magnitude = 0; // in ten-thousandths
    bool afterPoint = false;
    uint64_t weight = kScale; // of the last decimal read; 1 after the fourth
    bool digits = false;
    bool extraDigit = false; // a fifth decimal was read
    bool roundUp = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            digits = true;
            const uint64_t digit = c.unicode() - u'0';
            if (!afterPoint) {
                // Stops at once beyond the range, so that nothing overflows.
                if (__builtin_mul_overflow(magnitude, 10u, &magnitude) ||
                    __builtin_add_overflow(magnitude, digit * kScale, &magnitude) ||
                    magnitude > uint64_t(std::numeric_limits<int64_t>::max()) + 1)
                    RaiseNotANumber(AText);
            } else if (weight > 1) {
                // Each decimal is worth a tenth of the one before: "1.25" gives 10000, then 12000
                // at weight 1000, then 12500 at weight 100.
                weight /= 10;
                magnitude += digit * weight;
            } else if (!extraDigit) {
                extraDigit = true;
                roundUp = digit >= 5;
            }
        } else if (!afterPoint && text.mid(i).startsWith(point)) {
            afterPoint = true;
            i += point.size() - 1;
        } else if (!afterPoint && c == QLatin1Char('.')) {
            afterPoint = true;
        } else {
            RaiseNotANumber(AText);
        }
    }
    if (!digits)
        RaiseNotANumber(AText);
    // Rounding works on the magnitude before the sign, so halves go away from zero, and the step
    // may pass the limit checked next.
    if (roundUp)
        ++magnitude;
    // The negative limit is one higher, so "-922337203685477.5808" is accepted.
    const uint64_t limit = uint64_t(std::numeric_limits<int64_t>::max()) + (negative ? 1 : 0);
    if (magnitude > limit)
        RaiseNotANumber(AText);
    // The negation is done in unsigned arithmetic, so a magnitude of 2^63 maps to the smallest
    // int64 without signed overflow.
    return TCurrency::FromUnits(negative ? int64_t(0 - magnitude) : int64_t(magnitude));
}
