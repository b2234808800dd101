/*
 * Turns registry values into text and back for lxreg: a plain form for reading and listing, a
 * quoted and escaped form, the parsing of a type name and of data for writing, and a recursive
 * export of a key tree. Quoted supplies the escapes for value names and string data, and, with its
 * quotes cut off, for key names in export headers. ParseType chooses the type, and ParseData then
 * builds the value or fills the error text. ExportTree writes one key's header and values and then
 * recurses into each subkey, so a parent is always written before its children, in the order
 * SubKeys returns them.
 */
#include "tools/lxreg/RegText.h"

#include <algorithm>

namespace {
// Key names in a header stand without quotes, so the two quote characters that Quoted adds are cut
// off while its escapes stay: a key named a\b is shown as a\\b.
QString EscapeKeyName(const QString& name)
{
    QString quoted = Quoted(name);
    return quoted.mid(1, quoted.size() - 2);
}
} // namespace

QString PlainData(const RegValue& value)
{
    switch (value.Type) {
    case RegDataType::Dword:
        return QString::number(value.Dword);
    case RegDataType::String:
    case RegDataType::ExpandString:
        return value.Text;
    default:
        // Binary data, and any other type, is shown as lowercase hexadecimal bytes separated by
        // spaces: the bytes 01 FF 7A give "01 ff 7a".
        return QString::fromLatin1(value.Bytes.toHex(' '));
    }
}

QString Quoted(const QString& text)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '"':
            out += QLatin1String("\\\"");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        case '\t':
            out += QLatin1String("\\t");
            break;
        default:
            // Any other control character, and DEL, becomes \x with two lowercase hex digits, so
            // 0x1B gives \x1b. Characters outside ASCII are kept as they are.
            if (c.unicode() < 0x20 || c.unicode() == 0x7F)
                out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    return out + QLatin1Char('"');
}

std::optional<RegDataType> ParseType(const QString& text)
{
    // The match ignores case and the REG_ prefix is optional, so "dword", "REG_DWORD" and
    // "reg_Dword" all give Dword. Any other name gives nullopt.
    QString t = text.toUpper();
    if (t.startsWith(QLatin1String("REG_")))
        t = t.mid(4);
    if (t == QLatin1String("SZ"))
        return RegDataType::String;
    if (t == QLatin1String("EXPAND_SZ"))
        return RegDataType::ExpandString;
    if (t == QLatin1String("DWORD"))
        return RegDataType::Dword;
    if (t == QLatin1String("BINARY"))
        return RegDataType::Binary;
    return std::nullopt;
}

std::optional<RegValue> ParseData(const QString& name, RegDataType type, const QString& text, QString* error)
{
    switch (type) {
    case RegDataType::Dword: {
        bool ok = false;
        // Base 0 lets Qt choose the base from the prefix. The accepted range runs from the lowest
        // signed 32-bit value up to the highest unsigned one, and a negative number is stored as
        // its 32-bit two's complement: -1 becomes 4294967295, while 4294967296 is refused.
        const qlonglong n = text.trimmed().toLongLong(&ok, 0); // decimal, 0x hex
        if (!ok || n < -2147483648LL || n > 0xFFFFFFFFLL) {
            *error = QStringLiteral("\"%1\" is not a 32-bit number").arg(text);
            return std::nullopt;
        }
        return RegValue::MakeDword(name, uint32_t(n));
    }
    case RegDataType::String:
    case RegDataType::ExpandString:
        return RegValue::MakeString(name, text, type == RegDataType::ExpandString);
    case RegDataType::Binary: {
        QString hex = text;
        // Spaces, commas and colons only separate the bytes: "01 ff,7A" becomes "01ff7A". That
        // must have an even number of hex digits before it is decoded to the bytes 01 FF 7A.
        hex.remove(QLatin1Char(' ')).remove(QLatin1Char(',')).remove(QLatin1Char(':'));
        const bool valid =
            hex.size() % 2 == 0 && std::all_of(hex.begin(), hex.end(), [](QChar c) {
                return c.isDigit() || (c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f'));
            });
        if (!valid) {
            *error = QStringLiteral("\"%1\" is not a list of hexadecimal bytes").arg(text);
            return std::nullopt;
        }
        return RegValue::MakeBinary(name, QByteArray::fromHex(hex.toLatin1()));
    }
    // None falls out of the switch to the generic error below.
    case RegDataType::None:
        break;
    }
    *error = QStringLiteral("unknown value type");
    return std::nullopt;
}

void ExportTree(RegistryHive& hive, const QString& hiveName, const QString& path, QTextStream& out)
{
    QStringList shown{hiveName};
    for (const QString& part : RegistryHive::SplitPath(path))
        shown << EscapeKeyName(part);
    // The header is the hive name followed by each escaped path part, joined by backslashes.
    // Values follow one per line, and a blank line ends the key.
    out << '[' << shown.join(QLatin1Char('\\')) << "]\n";
    for (const RegValue& value : hive.Values(path)) {
        // The unnamed default value is written as @.
        out << (value.Name.isEmpty() ? QStringLiteral("@") : Quoted(value.Name)) << '=';
        switch (value.Type) {
        case RegDataType::Dword:
            // A DWORD is written as eight zero-padded lowercase hex digits: 16 gives
            // dword:00000010.
            out << QStringLiteral("dword:%1").arg(value.Dword, 8, 16, QLatin1Char('0'));
            break;
        case RegDataType::String:
            out << Quoted(value.Text);
            break;
        case RegDataType::ExpandString:
            out << "expand:" << Quoted(value.Text);
            break;
        default:
            // Binary data, and any type not named above, is written as comma-separated hex bytes:
            // 01,ff,7a.
            out << "hex:" << QString::fromLatin1(value.Bytes.toHex(','));
            break;
        }
        out << '\n';
    }
    out << '\n';
    // Each subkey's whole tree is written before its next sibling, and its path is built from the
    // path passed in plus the subkey's name.
    for (const QString& sub : hive.SubKeys(path))
        ExportTree(hive, hiveName, path + QLatin1Char('\\') + sub, out);
}
