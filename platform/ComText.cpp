/*
 * Converts GUIDs to and from braced text, makes random version-4 GUIDs, hashes them for Qt
 * containers and turns HRESULT codes into short messages. Parsing uses ost_guid_detail::Parse, the
 * routine MakeGuid runs at compile time, so literal and runtime GUIDs are read alike.
 */
#include "platform/ComText.h"

#include <QHashFunctions>
#include <QRandomGenerator>

QString GuidToString(const GUID& g)
{
    // Fields are printed as numbers, most significant digit first, so the text does not depend on
    // host byte order and StringToGuid reads it back to the same GUID.
    return QString::asprintf("{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                             g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
                             g.Data4[7]);
}

std::optional<GUID> StringToGuid(const QString& text)
{
    const QByteArray latin = text.trimmed().toLatin1();
    GUID g{};
    if (!ost_guid_detail::Parse(latin.constData(), std::size_t(latin.size()), g))
        return std::nullopt;
    return g;
}

GUID CreateGuid()
{
    GUID g{};
    // Four 32-bit words fill all 16 bytes. The next two lines then force the version nibble to 4
    // and the variant bits to binary 10: Data3 0xABCD becomes 0x4BCD, and Data4[0] 0xFF becomes
    // 0xBF.
    QRandomGenerator::system()->fillRange(reinterpret_cast<uint32_t*>(&g), 4);
    g.Data3 = uint16_t((g.Data3 & 0x0FFF) | 0x4000);
    g.Data4[0] = uint8_t((g.Data4[0] & 0x3F) | 0x80);
    return g;
}

std::size_t qHash(const GUID& guid, std::size_t seed) noexcept
{
    return qHashBits(&guid, sizeof(GUID), seed);
}

QString HResultMessage(HRESULT hr)
{
    const char* text = nullptr;
    switch (hr) {
    case S_OK:
        text = "Success";
        break;
    case S_FALSE:
        text = "Success (false)";
        break;
    case E_NOTIMPL:
        text = "Not implemented";
        break;
    case E_NOINTERFACE:
        text = "No such interface supported";
        break;
    case E_POINTER:
        text = "Invalid pointer";
        break;
    case E_ABORT:
        text = "Operation aborted";
        break;
    case E_FAIL:
        text = "Unspecified error";
        break;
    case E_UNEXPECTED:
        text = "Catastrophic failure";
        break;
    case E_OUTOFMEMORY:
        text = "Not enough memory";
        break;
    case E_INVALIDARG:
        text = "Invalid argument";
        break;
    case CLASS_E_NOAGGREGATION:
        text = "Class does not support aggregation";
        break;
    case CLASS_E_CLASSNOTAVAILABLE:
        text = "Class not available from this library";
        break;
    case REGDB_E_CLASSNOTREG:
        text = "Class not registered";
        break;
    case TYPE_E_CANTLOADLIBRARY:
        text = "Error loading component library";
        break;
    default:
        text = "Error";
        break;
    }
    // Hex digits are lower case and padded to 8, for example "No such interface supported
    // (0x80004002)". Codes not listed read "Error (0x...)".
    return QStringLiteral("%1 (0x%2)").arg(QLatin1String(text)).arg(uint32_t(hr), 8, 16, QLatin1Char('0'));
}
