/*
 * Expands a printf-like format text by walking it one character at a time and taking arguments
 * from the list in order; an explicit index moves that position. Each specifier is read as an
 * optional index with a colon, an optional '-', a width, and a '.precision', followed by a type
 * letter in either case. The value is converted, padded and appended. A malformed specifier, a
 * missing argument or a failed conversion throws EConvertError with the whole format text.
 */
#include "ui/FormatArgs.h"
#include "platform/Exceptions.h"

#include <QLocale>

namespace {
[[noreturn]] void BadFormat(const QString& format)
{
    throw EConvertError(QStringLiteral("Format '%1' invalid or incompatible with argument").arg(format));
}

// C locale with default number options, so group separators are shown: 1234567.5 at precision 2
// gives "1,234,567.50".
QString Grouped(double value, int precision)
{
    QLocale locale(QLocale::C);
    locale.setNumberOptions(QLocale::DefaultNumberOptions);
    return locale.toString(value, 'f', precision);
}
} // namespace

QString FormatArgs(const QString& format, const QVariantList& args)
{
    QString out;
    qsizetype next = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c != QLatin1Char('%')) {
            out += c;
            continue;
        }
        // A lone '%' at the end of the text is an error.
        if (++i >= format.size())
            BadFormat(format);
        if (format.at(i) == QLatin1Char('%')) {
            out += QLatin1Char('%');
            continue;
        }
        // Reads a run of digits at i and leaves i after them; it returns false, with value 0, when
        // there are none.
        auto number = [&](int& value) {
            bool any = false;
            value = 0;
            while (i < format.size() && format.at(i).isDigit()) {
                value = value * 10 + format.at(i).digitValue();
                ++i;
                any = true;
            }
            return any;
        };
        int index = 0;
        const qsizetype start = i;
        // Digits count as an index only when followed by ':'. Otherwise i is rewound so the same
        // digits are read as the width. The index also moves the position for later specifiers:
        // "%1:s %s" takes arguments 1 and 2.
        if (number(index) && i < format.size() && format.at(i) == QLatin1Char(':')) {
            next = index;
            ++i;
        } else {
            i = start;
        }
        bool left = false;
        if (i < format.size() && format.at(i) == QLatin1Char('-')) {
            left = true;
            ++i;
        }
        int width = 0;
        number(width);
        int precision = -1;
        if (i < format.size() && format.at(i) == QLatin1Char('.')) {
            ++i;
            number(precision);
        }
        // Runs out of text before the type letter, or out of arguments.
        if (i >= format.size() || next >= args.size())
            BadFormat(format);
        const QVariant& arg = args.at(next++);
        bool ok = true;
        QString text;
        switch (format.at(i).toLower().toLatin1()) {
        case 's':
            text = arg.toString();
            if (precision >= 0)
                text.truncate(precision);
            break;
        case 'd': {
            const qlonglong v = arg.toLongLong(&ok);
            // The precision zero-pads the digits before the sign is added: -5 with "%.3d" becomes
            // "-005".
            text = QString::number(qAbs(v)).rightJustified(qMax(precision, 0), QLatin1Char('0'));
            if (v < 0)
                text.prepend(QLatin1Char('-'));
            break;
        }
        case 'u':
            text = QString::number(arg.toULongLong(&ok)).rightJustified(qMax(precision, 0), QLatin1Char('0'));
            break;
        case 'x':
            text = QString::number(arg.toULongLong(&ok), 16)
                       .toUpper()
                       .rightJustified(qMax(precision, 0), QLatin1Char('0'));
            break;
        case 'f':
            text = QString::number(arg.toDouble(&ok), 'f', precision < 0 ? 2 : precision);
            break;
        case 'e':
            // The precision counts all significant digits: 1234.5 with "%.3e" keeps 2 decimals,
            // giving "1.23E+03".
            text = QString::number(arg.toDouble(&ok), 'E', precision < 0 ? 14 : qMax(precision - 1, 0));
            break;
        case 'g':
            text = QString::number(arg.toDouble(&ok), 'g', precision < 0 ? 15 : precision);
            break;
        case 'n':
        case 'm':
            text = Grouped(arg.toDouble(&ok), precision < 0 ? 2 : precision);
            break;
        default:
            BadFormat(format);
        }
        // Any value the variant cannot convert to the needed number type throws.
        if (!ok)
            BadFormat(format);
        // Pads with spaces only; longer text is never cut to the width.
        if (text.size() < width)
            text = left ? text.leftJustified(width) : text.rightJustified(width);
        out += text;
    }
    return out;
}
