/*
 * Converts GUIDs to braced upper-case text and back, creates random version-4 GUIDs and hashes
 * GUIDs by their 16 raw bytes.
 */
#include "platform/Guid.h"

#include <QHashFunctions>
#include <QRandomGenerator>

QString GuidToString(const GUID& g)
{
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
    QRandomGenerator::system()->fillRange(reinterpret_cast<uint32_t*>(&g), 4);
    // Keeps the low 12 bits and sets the version nibble to 4.
    g.Data3 = uint16_t((g.Data3 & 0x0FFF) | 0x4000);
    g.Data4[0] = uint8_t((g.Data4[0] & 0x3F) | 0x80);
    return g;
}

std::size_t qHash(const GUID& guid, std::size_t seed) noexcept
{
    // GUID has no padding, since its fields fill the asserted 16 bytes, so equal GUIDs always hash
    // alike.
    return qHashBits(&guid, sizeof(GUID), seed);
}
