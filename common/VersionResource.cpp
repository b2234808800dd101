/*
 * Pulls the raw version-information block out of a program file and looks values up inside it.
 * ReadVersionResource maps the file, or reads it when mapping fails, and wraps the bytes in Bytes,
 * whose reads yield 0 instead of stepping past the end. It tries the Windows resource tree through
 * PeVersion and, only when that gives nothing, an ELF note through ElfVersion. QueryVersionValue
 * walks the returned block as a tree of Node records read by ReadNode, following a
 * backslash-separated path one key at a time.
 */
#include "common/VersionResource.h"

#include <QFile>
#include <QStringList>

#include <cstring>

namespace {
// Bounds-checked little-endian reads over a mapped or loaded file.
class Bytes {
public:
    Bytes(const uchar* data, qint64 size) : FData(data), FSize(size) {}
    qint64 Size() const { return FSize; }
    // Written as count <= FSize - at rather than at + count <= FSize so that a huge count taken
    // from the file cannot overflow; with size 100 and at 96, count 4 passes and count 5 fails.
    bool Has(qint64 at, qint64 count) const { return at >= 0 && count >= 0 && at <= FSize && count <= FSize - at; }
    // Out-of-range reads give 0, which callers take as an absent field; bytes 0x34 0x12 read as
    // 0x1234.
    uint32_t U16(qint64 at) const { return Has(at, 2) ? uint32_t(FData[at]) | uint32_t(FData[at + 1]) << 8 : 0; }
    uint32_t U32(qint64 at) const { return Has(at, 4) ? U16(at) | U16(at + 2) << 16 : 0; }
    uint64_t U64(qint64 at) const { return Has(at, 8) ? uint64_t(U32(at)) | uint64_t(U32(at + 4)) << 32 : 0; }
    // Unchecked: callers test the range with Has first.
    const uchar* At(qint64 at) const { return FData + at; }

private:
    const uchar* FData;
    qint64 FSize;
};

// Resource type id of version information in a Windows resource tree.
constexpr uint32_t RT_VERSION = 16;
constexpr uint32_t NoteTypeVersion = 1;
// sizeof on these arrays counts the closing zero, so names are compared together with their
// terminator and a longer name sharing the prefix never matches.
const char NoteName[] = "Ostrel";
const char NoteSection[] = ".note.ostrel.version";

// ---- Windows images -------------------------------------------------------

qint64 RvaToOffset(const Bytes& f, qint64 sections, int count, uint32_t rva)
{
    for (int i = 0; i < count; ++i) {
        // Section headers are 40 bytes: virtual size at +8, virtual address at +12, raw size at
        // +16, raw file offset at +20.
        const qint64 s = sections + qint64(i) * 40;
        const uint32_t vsize = f.U32(s + 8), va = f.U32(s + 12), rawSize = f.U32(s + 16), raw = f.U32(s + 20);
        // A section covers the larger of its two sizes, so an address past its file-backed bytes
        // is still recognised as belonging to it.
        const uint32_t span = vsize > rawSize ? vsize : rawSize;
        if (rva >= va && rva - va < span) {
            // That part of the section has no bytes in the file, so there is nothing to read.
            if (rva - va >= rawSize)
                return -1;
            // With va 0x2000, raw 0x600 and rva 0x2010 the file offset is 0x610.
            return qint64(raw) + (rva - va);
        }
    }
    return -1;
}

// The first entry of a resource directory with the given id, or the first
// entry at all (id < 0). Returns its OffsetToData field, or 0.
uint32_t DirectoryEntry(const Bytes& f, qint64 dir, int64_t id)
{
    // The 16-byte directory header ends with the counts of named and id entries; the 8-byte
    // entries follow, named ones first.
    const uint32_t named = f.U16(dir + 12), ids = f.U16(dir + 14);
    for (uint32_t i = 0; i < named + ids; ++i) {
        const qint64 e = dir + 16 + qint64(i) * 8;
        if (!f.Has(e, 8))
            return 0;
        const uint32_t name = f.U32(e);
        // A set high bit marks a name given by string offset, so such an entry never matches a
        // numeric id.
        if (id < 0 || (!(name & 0x80000000u) && name == uint32_t(id)))
            return f.U32(e + 4);
    }
    return 0;
}

QByteArray PeVersion(const Bytes& f)
{
    if (!f.Has(0, 64) || f.U16(0) != 0x5A4D)
        return {};
    // The word at 0x3C locates the PE signature.
    const qint64 pe = f.U32(0x3C);
    if (!f.Has(pe, 24) || f.U32(pe) != 0x00004550)
        return {};
    // Section count and optional-header size come from the file header after the 4-byte signature;
    // the optional header starts 24 bytes in.
    const int sectionCount = int(f.U16(pe + 6));
    const qint64 opt = pe + 24;
    const qint64 optSize = f.U16(pe + 20);
    const uint32_t magic = f.U16(opt);
    qint64 dirs, countAt;
    // PE32 and PE32+ keep the directory count and the data directories at different offsets.
    if (magic == 0x10b) {
        countAt = opt + 92;
        dirs = opt + 96;
    } else if (magic == 0x20b) {
        countAt = opt + 108;
        dirs = opt + 112;
    } else {
        return {};
    }
    // The resource table is directory 2 (8 bytes each, so at +16), which needs at least three
    // entries lying inside the optional header.
    if (f.U32(countAt) <= 2 || dirs + 24 > opt + optSize)
        return {};
    const uint32_t resRva = f.U32(dirs + 16);
    const qint64 sections = opt + optSize;
    const qint64 root = RvaToOffset(f, sections, sectionCount, resRva);
    if (resRva == 0 || root < 0)
        return {};
    // Type and name levels lead to the language level, whose first entry
    // (like the first name) is taken.
    qint64 node = root;
    // Level 0 looks for the version type, level 1 takes any name.
    const int64_t ids[2] = {RT_VERSION, -1};
    for (int level = 0; level < 2; ++level) {
        const uint32_t off = DirectoryEntry(f, node, ids[level]);
        // Both levels must lead to subdirectories, marked by the high bit; offsets count from the
        // resource root.
        if (!(off & 0x80000000u))
            return {};
        node = root + (off & 0x7FFFFFFFu);
    }
    const uint32_t off = DirectoryEntry(f, node, -1);
    // The language level must point at a data entry, whose RVA and size are read below; 0 means
    // nothing found.
    if (off == 0 || (off & 0x80000000u))
        return {};
    const qint64 entry = root + off;
    if (!f.Has(entry, 16))
        return {};
    const qint64 data = RvaToOffset(f, sections, sectionCount, f.U32(entry));
    const uint32_t size = f.U32(entry + 4);
    if (data < 0 || !f.Has(data, size))
        return {};
    return QByteArray(reinterpret_cast<const char*>(f.At(data)), qsizetype(size));
}

// ---- ELF files -------------------------------------------------------------

QByteArray ElfVersion(const Bytes& f)
{
    // Requires the ELF magic and little-endian data (byte 5 is 1), since Bytes reads little-endian
    // only.
    if (!f.Has(0, 64) ||
        std::memcmp(f.At(0),
                    "\x7f"
                    "ELF",
                    4) != 0 ||
        f.At(0)[5] != 1)
        return {};
    // Byte 4 set to 2 selects the 64-bit header layout; any other value is read as 32-bit.
    const bool is64 = f.At(0)[4] == 2;
    const qint64 shoff = is64 ? qint64(f.U64(0x28)) : qint64(f.U32(0x20));
    const qint64 shentsize = f.U16(is64 ? 0x3A : 0x2E);
    const qint64 shnum = f.U16(is64 ? 0x3C : 0x30);
    const qint64 shstrndx = f.U16(is64 ? 0x3E : 0x32);
    // Headers must be at least the class's standard size, the name-table index in range and the
    // whole header table inside the file.
    if (shoff <= 0 || shentsize < (is64 ? 64 : 40) || shstrndx >= shnum || !f.Has(shoff, shnum * shentsize))
        return {};
    const auto offsetOf = [&](qint64 sh) { return is64 ? qint64(f.U64(sh + 0x18)) : qint64(f.U32(sh + 0x10)); };
    const auto sizeOf = [&](qint64 sh) { return is64 ? qint64(f.U64(sh + 0x20)) : qint64(f.U32(sh + 0x14)); };
    const qint64 strtab = shoff + shstrndx * shentsize;
    const qint64 names = offsetOf(strtab), namesSize = sizeOf(strtab);
    if (!f.Has(names, namesSize))
        return {};
    for (qint64 i = 0; i < shnum; ++i) {
        const qint64 sh = shoff + i * shentsize;
        const qint64 name = f.U32(sh);
        // A name offset whose terminated name would run past the name table is skipped.
        if (name + qint64(sizeof NoteSection) > namesSize ||
            std::memcmp(f.At(names + name), NoteSection, sizeof NoteSection) != 0)
            continue;
        // Only the first section with this name is searched.
        qint64 at = offsetOf(sh);
        const qint64 end = at + sizeOf(sh);
        if (!f.Has(at, end - at))
            return {};
        // Each note is a 12-byte header (name size, descriptor size, type), then name and
        // descriptor, each padded to 4 bytes; namesz 7 and descsz 10 put the descriptor at +20 and
        // the next note at +32.
        while (at + 12 <= end) {
            const qint64 namesz = f.U32(at), descsz = f.U32(at + 4), type = f.U32(at + 8);
            const qint64 nameAt = at + 12, descAt = nameAt + ((namesz + 3) & ~qint64(3));
            const qint64 next = descAt + ((descsz + 3) & ~qint64(3));
            // A note running past the section ends the search with nothing.
            if (next > end)
                return {};
            if (type == NoteTypeVersion && namesz == qint64(sizeof NoteName) &&
                std::memcmp(f.At(nameAt), NoteName, sizeof NoteName) == 0)
                return QByteArray(reinterpret_cast<const char*>(f.At(descAt)), qsizetype(descsz));
            at = next;
        }
        return {};
    }
    return {};
}

// ---- The block itself ------------------------------------------------------

struct Node {
    qint64 end = 0; // end of this node
    QString key;
    qint64 value = 0; // start of the value
    // Never more than the bytes between the value and the node's end.
    qint64 valueBytes = 0;
    qint64 children = 0; // start of the first child
};

// Rounds up to a multiple of 4: 13 gives 16, 16 stays 16.
qint64 Align4(qint64 v)
{
    return (v + 3) & ~qint64(3);
}

// Reads length, value length and type, then a zero-terminated UTF-16 key; the value follows
// 4-aligned, then the children. Fails when the length is under 6, the node passes limit, or the
// key has no terminator inside the node.
bool ReadNode(const Bytes& b, qint64 at, qint64 limit, Node& node)
{
    const qint64 length = b.U16(at);
    if (length < 6 || at + length > limit)
        return false;
    node.end = at + length;
    const qint64 valueLength = b.U16(at + 2);
    const bool text = b.U16(at + 4) == 1;
    qint64 p = at + 6;
    node.key.clear();
    while (p + 2 <= node.end && b.U16(p) != 0) {
        node.key += QChar(char16_t(b.U16(p)));
        p += 2;
    }
    if (p + 2 > node.end)
        return false;
    node.value = Align4(p + 2);
    // Text lengths count characters; some writers count bytes. The node's end bounds both.
    node.valueBytes =
        std::min<qint64>(text ? valueLength * 2 : valueLength, std::max<qint64>(0, node.end - node.value));
    node.children = Align4(node.value + node.valueBytes);
    return true;
}
} // namespace

QByteArray ReadVersionResource(const QString& fileName)
{
    QFile file(fileName);
    // Files under 64 bytes are refused, since both formats need a 64-byte header.
    if (!file.open(QIODevice::ReadOnly) || file.size() < 64)
        return {};
    uchar* mapped = file.map(0, file.size());
    QByteArray loaded;
    if (!mapped) {
        loaded = file.readAll();
        mapped = reinterpret_cast<uchar*>(loaded.data());
    }
    // The mapping stays valid while file lives; the results below copy their bytes into new arrays
    // before it closes.
    const Bytes f(mapped, mapped == reinterpret_cast<uchar*>(loaded.data()) ? loaded.size() : file.size());
    QByteArray result = PeVersion(f);
    if (result.isEmpty())
        result = ElfVersion(f);
    return result;
}

// Starts at the root node and, per path part, scans the current node's children for a key equal
// without case; the last node reached gives the value. A path of only "\" stays at the root, and a
// malformed child ends the lookup with false.
bool QueryVersionValue(const QByteArray& resource, const QString& path, QByteArray& value)
{
    const Bytes b(reinterpret_cast<const uchar*>(resource.constData()), resource.size());
    Node node;
    if (!ReadNode(b, 0, b.Size(), node))
        return false;
    const QStringList parts = path.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        bool found = false;
        Node child;
        // Children are 4-aligned; fewer than 6 bytes left means no header fits.
        for (qint64 at = node.children; at + 6 <= node.end; at = Align4(child.end)) {
            if (!ReadNode(b, at, node.end, child))
                return false;
            if (child.key.compare(part, Qt::CaseInsensitive) == 0) {
                found = true;
                break;
            }
        }
        if (!found)
            return false;
        node = child;
    }
    value = QByteArray(reinterpret_cast<const char*>(b.At(node.value)), qsizetype(node.valueBytes));
    return true;
}
