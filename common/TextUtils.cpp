/*
 * Trims, splits and joins texts, converts lone line feeds to CR LF, and turns variants into int
 * with the rounding and errors that VariantToIntDef documents.
 */
#include "common/TextUtils.h"

#include "platform/Exceptions.h"

#include <cmath>
#include <limits>

QString TrimBlanks(const QString& text)
{
    qsizetype begin = 0, end = text.size();
    while (begin < end && text[begin].unicode() <= ' ')
        ++begin;
    while (end > begin && text[end - 1].unicode() <= ' ')
        --end;
    // When nothing is trimmed, the text itself is returned.
    return begin == 0 && end == text.size() ? text : text.mid(begin, end - begin);
}

void SplitPair(const QString& text, QChar sep, QString& left, QString& right)
{
    const qsizetype at = text.indexOf(sep);
    if (at < 0) {
        left = TrimBlanks(text);
        right.clear();
        return;
    }
    left = TrimBlanks(text.left(at));
    right = TrimBlanks(text.mid(at + 1));
}

void AppendText(QString& text, const QString& add)
{
    text.append(add);
}

void AppendWithSeparator(QString& text, const QString& add, const QString& sep)
{
    if (add.isEmpty())
        return;
    if (text.isEmpty())
        text = add;
    else
        text += sep + add;
}

QString NormalizeLineBreaks(const QString& text)
{
    // A text without LF cannot need changes and is returned as is.
    if (!text.contains(QLatin1Char('\n')))
        return text;
    QString out;
    // The room reserved assumes about one added CR per 16 characters.
    out.reserve(text.size() + text.size() / 16);
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Example: "a\nb\r\n" becomes "a\r\nb\r\n"; a LF that already follows a CR is copied
        // alone.
        if (text[i] == QLatin1Char('\n') && (i == 0 || text[i - 1] != QLatin1Char('\r')))
            out += QLatin1Char('\r');
        out += text[i];
    }
    return out;
}

namespace {
[[noreturn]] void CannotConvert(const QVariant& value)
{
    throw EConvertError(QStringLiteral("Could not convert variant of type (%1) into type (Integer)")
                            .arg(QString::fromLatin1(value.typeName())));
}

int FromDouble(double d, const QVariant& value)
{
    if (!std::isfinite(d))
        CannotConvert(value);
    // Rounds 2.5 to 2 and 3.5 to 4.
    const double r = std::nearbyint(d); // round half to even, the default rounding mode
    // The range is checked as a double before the cast, because casting an out-of-range double to
    // int is undefined.
    if (r < double(std::numeric_limits<int>::min()) || r > double(std::numeric_limits<int>::max()))
        CannotConvert(value);
    return int(r);
}
} // namespace

int VariantToIntDef(const QVariant& value, int def)
{
    if (!value.isValid())
        return 0;
    switch (value.metaType().id()) {
    case QMetaType::Nullptr:
        return def;
    case QMetaType::Bool:
        return value.toBool() ? -1 : 0;
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return value.toInt();
    case QMetaType::UInt:
    // Unsigned and 64-bit values go through double, so anything past the int range raises
    // EConvertError instead of wrapping.
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return FromDouble(value.toDouble(), value);
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        const QString text = TrimBlanks(value.toString());
        bool ok = false;
        // " 42 " reads as 42; " 2.5 " fails as an int, then reads as 2.5 and rounds to 2.
        const int i = text.toInt(&ok);
        if (ok)
            return i;
        const double d = text.toDouble(&ok);
        if (ok)
            return FromDouble(d, value);
        // CannotConvert never returns, so control does not fall through into default.
        CannotConvert(value);
    }
    default:
        CannotConvert(value);
    }
}
