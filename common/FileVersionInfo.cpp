/*
 * Reads a program file's version resource into memory and extracts typed values from it: the fixed
 * block of thirteen little-endian 32-bit words, and the strings of the first translation's string
 * table. Init must run before any query. Every query returns false or empty text while the
 * resource is empty. The static helpers build a throwaway object, initialise it, and format the
 * file version as dotted numbers.
 */
#include "common/FileVersionInfo.h"

#include "common/TextUtils.h"
#include "common/VersionResource.h"
#include "platform/KnownFolders.h"

#include <cstring>

namespace {
constexpr uint32_t FixedSignature = 0xFEEF04BD;

// Assembles a little-endian word from four bytes starting at at; the caller checks the length
// first. For example, bytes 04 03 02 01 give 0x01020304.
uint32_t LE32(const QByteArray& bytes, int at)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= uint32_t(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    return v;
}
} // namespace

void TFileVersionInfo::Init(const QString& fileName)
{
    FInfo = ReadVersionResource(fileName.isEmpty() ? ProgramFile() : fileName);
    FSize = int(FInfo.size());
}

bool TFileVersionInfo::GetFixedInfo(TVSFixedFileInfo& info) const
{
    QByteArray value;
    // The fixed block must be at least 13 words (52 bytes) and start with the signature; anything
    // shorter or different counts as absent.
    if (IsEmpty() || !QueryVersionValue(FInfo, QStringLiteral("\\"), value) || value.size() < 52 ||
        LE32(value, 0) != FixedSignature)
        return false;
    uint32_t fields[13];
    for (int i = 0; i < 13; ++i)
        fields[i] = LE32(value, i * 4);
    static_assert(sizeof(TVSFixedFileInfo) == sizeof fields);
    std::memcpy(&info, fields, sizeof fields);
    return true;
}

QString TFileVersionInfo::GetVerStr(bool minorInfo) const
{
    TVSFixedFileInfo info;
    if (!GetFixedInfo(info))
        return QString();
    QString result = ToStr(info.dwFileVersionMS);
    if (minorInfo)
        result += QLatin1Char('.') + ToStr(info.dwFileVersionLS);
    return result;
}

QString TFileVersionInfo::GetStringInfo(const QString& key) const
{
    QByteArray translation;
    if (IsEmpty() || !QueryVersionValue(FInfo, QStringLiteral("\\VarFileInfo\\Translation"), translation) ||
        translation.size() < 4)
        return QString();
    // The string table path is the low half, then the high half, of the first entry, each as four
    // lowercase hex digits: entry 0x04B00419 gives "041904b0".
    const uint32_t entry = LE32(translation, 0);
    const QString path = QStringLiteral("\\StringFileInfo\\%1%2\\%3")
                             .arg(entry & 0xFFFF, 4, 16, QLatin1Char('0'))
                             .arg(entry >> 16, 4, 16, QLatin1Char('0'))
                             .arg(key);
    QByteArray value;
    if (!QueryVersionValue(FInfo, path, value))
        return QString();
    // The value is UTF-16 text and is cut at the first NUL, so a stored terminator does not end up
    // in the result.
    QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(value.constData()), value.size() / 2);
    const qsizetype zero = text.indexOf(QChar(0));
    if (zero >= 0)
        text.truncate(zero);
    return TrimBlanks(text);
}

QString TFileVersionInfo::ToStr(uint32_t version)
{
    // High half, then low half: 0x00020005 gives "2.5".
    return QStringLiteral("%1.%2").arg(version >> 16).arg(version & 0xFFFF);
}

QString TFileVersionInfo::GetFileVerStr(const QString& fileName, bool minorInfo)
{
    TFileVersionInfo info;
    info.Init(fileName);
    return info.GetVerStr(minorInfo);
}

QString TFileVersionInfo::GetExeVerStr(bool minorInfo)
{
    return GetFileVerStr(QString(), minorInfo);
}
