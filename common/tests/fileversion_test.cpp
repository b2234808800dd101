/*
 * Builds minimal Windows executables in memory, in both the 32-bit and 64-bit header forms. Each
 * holds one resource section with a version block, and the test checks what TFileVersionInfo reads
 * from them: dotted version strings, string-table entries by key and the fixed info. Writer lays
 * out little-endian fields. VersionNode and VersionBlock nest the version block's nodes, and
 * PeImage wraps the block in headers and resource directories whose offsets the reader must
 * follow. The damaged variants patch single fields of a good image to check that each damage
 * yields empty results instead of a throw.
 */
#include "common/FileVersionInfo.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
// Little-endian writer for the sample images.
struct Writer {
    // Image bytes. They grow with zero bytes whenever a write lands past the end.
    QByteArray bytes;
    // Writes the low width bytes of value, least significant first. For example, At(0, 0x1234, 2)
    // stores 0x34 then 0x12.
    void At(qsizetype at, uint32_t value, int width)
    {
        if (bytes.size() < at + width)
            bytes.resize(at + width, '\0');
        for (int i = 0; i < width; ++i)
            bytes[at + i] = char((value >> (8 * i)) & 0xFF);
    }
    // Copies data in at a fixed offset, padding the gap before it with zeros.
    void Put(qsizetype at, const QByteArray& data)
    {
        if (bytes.size() < at + data.size())
            bytes.resize(at + data.size(), '\0');
        bytes.replace(at, data.size(), data);
    }
};

// Pads with zero bytes to the next multiple of 4, the alignment the version nodes use.
QByteArray Pad4(QByteArray b)
{
    while (b.size() % 4)
        b += '\0';
    return b;
}

QByteArray Utf16z(const QString& s)
{
    // The length is size+1 UTF-16 units, so the terminating zero unit is included.
    return QByteArray(reinterpret_cast<const char*>(s.utf16()), (s.size() + 1) * 2);
}

// One node of a version block: length, value length, type, key, value, children.
QByteArray VersionNode(const QString& key, const QByteArray& value, bool text, const QList<QByteArray>& children = {})
{
    // The 6 header bytes are filled in below. The key is padded to 4 bytes before the value, and
    // each child starts on a 4-byte boundary.
    QByteArray body = Pad4(QByteArray(6, '\0') + Utf16z(key)) + value;
    for (const QByteArray& child : children)
        body = Pad4(body) + child;
    Writer w{body};
    // The length field counts the whole node but not the trailing padding after the last child.
    w.At(0, uint32_t(body.size()), 2);
    // For text nodes the value length is counted in UTF-16 units, and for binary nodes in bytes.
    w.At(2, uint32_t(text ? value.size() / 2 : value.size()), 2);
    w.At(4, text ? 1 : 0, 2);
    return w.bytes;
}

QByteArray VersionBlock(uint32_t ms, uint32_t ls, uint16_t lang, uint16_t codePage, const QString& productName)
{
    Writer fixed;
    // These follow the fixed-info layout: signature, structure version, then the file version
    // words and again the product version words (both ms, ls). The remaining flag, OS, type and
    // date fields are kept fixed.
    const uint32_t fields[13] = {0xFEEF04BD, 0x10000, ms, ls, ms, ls, 0x3F, 0, 0x40004, 1, 0, 0, 0};
    for (int i = 0; i < 13; ++i)
        fixed.At(i * 4, fields[i], 4);
    // The string table key is the language and the code page, each as four lowercase hex digits.
    // For example, 0x0409 and 0x04B0 give "040904b0".
    const QString tableKey =
        QStringLiteral("%1%2").arg(lang, 4, 16, QLatin1Char('0')).arg(codePage, 4, 16, QLatin1Char('0'));
    const QByteArray strings =
        VersionNode(QStringLiteral("StringFileInfo"), {}, true,
                    {VersionNode(tableKey, {}, true,
                                 {VersionNode(QStringLiteral("CompanyName"), Utf16z(QStringLiteral("Ostrel")), true),
                                  VersionNode(QStringLiteral("ProductName"), Utf16z(productName), true)})});
    // The Translation value is the same language and code page as two 16-bit words, and it ties
    // the string table to the translation.
    Writer translation;
    translation.At(0, lang, 2);
    translation.At(2, codePage, 2);
    const QByteArray vars = VersionNode(QStringLiteral("VarFileInfo"), {}, true,
                                        {VersionNode(QStringLiteral("Translation"), translation.bytes, false)});
    return VersionNode(QStringLiteral("VS_VERSION_INFO"), fixed.bytes, false, {strings, vars});
}

// A minimal Windows image: headers, one ".rsrc" section holding the
// type/name/language directories and the version block.
QByteArray PeImage(const QByteArray& block, bool pe32plus)
{
    Writer w;
    w.Put(0, "MZ");
    // Offset 0x3C holds where the "PE" signature starts. Everything below is placed relative to
    // 0x80.
    w.At(0x3C, 0x80, 4);
    w.Put(0x80, QByteArray("PE\0\0", 4));
    const uint32_t optSize = pe32plus ? 240 : 224;
    // The machine field, the single section count and the optional header size differ between the
    // two header forms.
    w.At(0x84, pe32plus ? 0x8664 : 0x14c, 2);
    w.At(0x86, 1, 2);
    w.At(0x94, optSize, 2);
    const qsizetype opt = 0x98;
    w.At(opt, pe32plus ? 0x20b : 0x10b, 2);
    // The data directory count sits at a different offset in each form, and 16 directories are
    // declared.
    w.At(opt + (pe32plus ? 108 : 92), 16, 4);
    const qsizetype dirs = opt + (pe32plus ? 112 : 96);
    const uint32_t rsrcRva = 0x2000, rsrcFile = 0x400;
    QByteArray rsrc;
    {
        Writer r;
        r.At(14, 1, 2);  // root: one id entry
        r.At(16, 16, 4); // RT_VERSION
        r.At(20, 0x80000000u | 0x18, 4);
        r.At(0x18 + 14, 1, 2); // name level
        r.At(0x18 + 16, 1, 4);
        r.At(0x18 + 20, 0x80000000u | 0x30, 4);
        r.At(0x30 + 14, 1, 2); // language level
        r.At(0x30 + 16, 0x409, 4);
        r.At(0x30 + 20, 0x48, 4);
        // The data entry holds an RVA, not a file offset, so the reader must map 0x2058 through
        // the section header to file offset 0x458.
        r.At(0x48, rsrcRva + 0x58, 4); // data entry
        r.At(0x4C, uint32_t(block.size()), 4);
        r.Put(0x58, block);
        rsrc = r.bytes;
    }
    // Directory index 2 is the resource directory; it points at the section by RVA and size.
    w.At(dirs + 16, rsrcRva, 4);
    w.At(dirs + 20, uint32_t(rsrc.size()), 4);
    // The section table starts right after the optional header.
    const qsizetype section = opt + optSize;
    w.Put(section, ".rsrc");
    w.At(section + 8, uint32_t(rsrc.size()), 4);
    w.At(section + 12, rsrcRva, 4);
    w.At(section + 16, uint32_t(rsrc.size()), 4);
    w.At(section + 20, rsrcFile, 4);
    w.Put(rsrcFile, rsrc);
    return w.bytes;
}

class FileVersion : public ::testing::Test {
protected:
    // The QFile closes when Write returns, so the bytes are on disk before Init reads the path.
    QString Write(const QString& name, const QByteArray& bytes)
    {
        const QString path = FDir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    QTemporaryDir FDir;
};
} // namespace

TEST_F(FileVersion, ReadsTheVersionResourceOfWindowsImages)
{
    for (bool plus : {false, true}) {
        const QByteArray block =
            VersionBlock(0x0002002D, 0x00030011, 0x0409, 0x04B0, QStringLiteral("  Corvane Клиент \t"));
        const QString path = Write(QStringLiteral("Corvane.exe"), PeImage(block, plus));
        TFileVersionInfo info;
        info.Init(path);
        ASSERT_FALSE(info.IsEmpty()) << plus;
        // FSize is the size of the version block found through the resource tree.
        EXPECT_EQ(info.FSize, block.size());
        EXPECT_EQ(info.GetVerStr(true), QStringLiteral("2.45.3.17"));
        // false keeps only the major and minor numbers.
        EXPECT_EQ(info.GetVerStr(false), QStringLiteral("2.45"));
        // The key matches regardless of case, and the surrounding spaces and tab of the stored
        // value are trimmed. A missing key gives an empty string.
        EXPECT_EQ(info.GetStringInfo(QStringLiteral("productname")), QStringLiteral("Corvane Клиент"));
        EXPECT_EQ(info.GetStringInfo(QStringLiteral("CompanyName")), QStringLiteral("Ostrel"));
        EXPECT_EQ(info.GetStringInfo(QStringLiteral("Comments")), QString());
        TVSFixedFileInfo fixed;
        ASSERT_TRUE(info.GetFixedInfo(fixed));
        EXPECT_EQ(fixed.dwSignature, 0xFEEF04BDu);
        EXPECT_EQ(fixed.dwProductVersionLS, 0x00030011u);
        EXPECT_EQ(fixed.dwFileOS, 0x40004u);
        EXPECT_EQ(TFileVersionInfo::GetFileVerStr(path, true), QStringLiteral("2.45.3.17"));
    }
}

TEST_F(FileVersion, TakesTheFirstTranslationsStringTable)
{
    const QByteArray block = VersionBlock(0x00010000, 0, 0x0419, 0x04E3, QStringLiteral("Обновление"));
    TFileVersionInfo info;
    info.Init(Write(QStringLiteral("ru.exe"), PeImage(block, false)));
    EXPECT_EQ(info.GetStringInfo(QStringLiteral("ProductName")), QStringLiteral("Обновление"));
    EXPECT_EQ(info.GetVerStr(true), QStringLiteral("1.0.0.0"));
}

TEST_F(FileVersion, FilesWithoutOrWithDamagedResourcesGiveEmptyTexts)
{
    const QByteArray good = PeImage(VersionBlock(0x00020000, 0, 0x0409, 0x04B0, QStringLiteral("x")), false);
    QByteArray noResource = good;
    // Zeroes the RVA and size of the resource directory in the 32-bit image.
    noResource.replace(0x98 + 96 + 16, 8, QByteArray(8, '\0'));
    QByteArray wildOffsets = good;
    // Sets the root entry's offset to all ones: the high bit makes it a subdirectory, at an offset
    // far past the section.
    wildOffsets.replace(0x400 + 20, 4, QByteArray("\xff\xff\xff\xff", 4));
    QByteArray badSignature = good;
    // The block's 6-byte header plus the 32-byte "VS_VERSION_INFO" key is 38 bytes, padded to 40.
    // Offset 40 is therefore the fixed info's signature.
    badSignature.replace(0x400 + 0x58 + 40, 4, QByteArray(4, '\0'));
    const std::pair<const char*, QByteArray> cases[] = {
        {"no resource", noResource},
        {"truncated", good.left(good.size() - 40)},
        {"cut headers", good.left(0x90)},
        {"wild offsets", wildOffsets},
        {"text", QByteArray("just some text that is longer than sixty-four bytes, surely, yes indeed")},
        {"empty", QByteArray()},
    };
    // Each damaged input must give empty texts rather than throw.
    for (const auto& [what, bytes] : cases) {
        TFileVersionInfo info;
        info.Init(Write(QString::fromLatin1(what), bytes));
        EXPECT_EQ(info.GetVerStr(true), QString()) << what;
        EXPECT_EQ(info.GetStringInfo(QStringLiteral("ProductName")), QString()) << what;
    }
    // A fixed block without its signature is no version; the strings still read.
    TFileVersionInfo unsigned_;
    unsigned_.Init(Write(QStringLiteral("unsigned.exe"), badSignature));
    EXPECT_EQ(unsigned_.GetVerStr(true), QString());
    EXPECT_EQ(unsigned_.GetStringInfo(QStringLiteral("ProductName")), QStringLiteral("x"));
    // A missing file gives an empty version string.
    EXPECT_EQ(TFileVersionInfo::GetFileVerStr(FDir.filePath(QStringLiteral("missing.exe")), true), QString());
    TVSFixedFileInfo fixed;
    // A default-constructed object has no fixed info to return.
    EXPECT_FALSE(TFileVersionInfo().GetFixedInfo(fixed));
}

TEST(FileVersionOfOurBuilds, ReadsTheEmbeddedNote)
{
    // These read the running test program's own version data, so the test binary must be built
    // carrying this version and these strings.
    EXPECT_EQ(TFileVersionInfo::GetExeVerStr(true), QStringLiteral("2.45.3.17"));
    EXPECT_EQ(TFileVersionInfo::GetExeVerStr(false), QStringLiteral("2.45"));
    TFileVersionInfo info;
    info.Init();
    EXPECT_EQ(info.GetStringInfo(QStringLiteral("ProductName")), QStringLiteral("Ostrel Клиент Test"));
    EXPECT_EQ(info.GetStringInfo(QStringLiteral("CompanyName")), QStringLiteral("Ostrel"));
    EXPECT_EQ(info.GetStringInfo(QStringLiteral("FileVersion")), QStringLiteral("2.45.3.17"));
    // A program built without the note has none.
    EXPECT_TRUE(TFileVersionInfo::GetFileVerStr(QStringLiteral("/bin/true"), true).isEmpty());
}
