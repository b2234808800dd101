/*
 * Describes one file by folder, name, size and modification time, either filled from a folder
 * search or given directly, and compares two such descriptions. Times from the file system are
 * kept as Unix milliseconds and turned into TDateTime only on demand, so comparing two searched
 * files stays integer work. The CRC-32 is read from disk lazily and cached, and the class-wide
 * UseCRC flag decides whether Equals checks it.
 */
#include "client/updater/engine/FileInfo.h"

#include "client/updater/engine/FileOps.h"
#include "client/updater/engine/FolderSearch.h"
#include "client/updater/engine/WirePath.h"
#include "common/Crc32.h"

#include <QDateTime>
#include <QFileInfo>

bool TFileInfo::UseCRC = false;

namespace {

// Rounds toward minus infinity: -1500000 ns divided by 1000000 gives -2 ms, where plain division
// gives -1, so times before the epoch round the same way as later ones.
int64_t FloorDiv(int64_t a, int64_t b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

} // namespace

TFileInfo::TFileInfo(const QString& AFileName, const QString& AFilePath, int64_t ASize, TDateTime AFileTime)
    : FPath(AFilePath), FFileName(AFileName), FDT(AFileTime), FSize(ASize)
{
}

TFileInfo::TFileInfo(const QString& APath, const TSearchRec& ASearchRec)
{
    Fill(APath, ASearchRec);
}

TFileInfo::TFileInfo(const QString& AFullFileName)
{
    if (AFullFileName.contains(QChar(0)))
        throw EArgumentException(QStringLiteral("Illegal characters in path."));
    const QFileInfo fi(AFullFileName);
    const QString folder = fi.path();
    TSearchRec last;
    bool found = false;
    SearchFolder(folder, fi.fileName(), [&](const TSearchRec& r) {
        if (!r.IsFolder) {
            last = r;
            found = true;
        }
    });
    // A missing file or an empty one leaves the object with its member defaults, unfilled by the
    // search.
    if (found && last.Size != 0)
        Fill(folder, last);
}

void TFileInfo::Fill(const QString& APath, const TSearchRec& ASearchRec)
{
    FPath = APath;
    FFileName = ASearchRec.Name;
    FSize = ASearchRec.Size;
    // The file system keeps nanoseconds; the inventory keeps milliseconds.
    FUnixMs = FloorDiv(ASearchRec.MTimeNs, 1000000);
    FHasDT = false;
}

TDateTime TFileInfo::FileTime() const
{
    // Once this is set, Equals compares this object by TDateTime rather than by milliseconds.
    if (!FHasDT) {
        FDT = DateTimeFromQDateTime(QDateTime::fromMSecsSinceEpoch(FUnixMs));
        FHasDT = true;
    }
    return FDT;
}

bool TFileInfo::Equals(const TFileInfo* AObj) const
{
    if (AObj == this)
        return true;
    if (!AObj)
        return false;
    if (FSize != AObj->FSize)
        return false;
    // Both from the file system: the millisecond counts decide, which is the
    // same as comparing the local times and much cheaper.
    if (!FHasDT && !AObj->FHasDT) {
        if (FUnixMs != AObj->FUnixMs)
            return false;
    } else if (FileTime().Value != AObj->FileTime().Value) {
        return false;
    }
    if (UseCRC && CRC32() != AObj->CRC32())
        return false;
    return true;
}

bool TFileInfo::CompareFilesEquals(const QString& AFileName1, const QString& AFileName2, bool AUseCRC)
{
    if (AFileName1.isEmpty() || AFileName2.isEmpty() || !FileOps().FileExists(AFileName1) ||
        !FileOps().FileExists(AFileName2))
        return false;
    const TFileInfo a(AFileName1);
    const TFileInfo b(AFileName2);
    // UseCRC belongs to the class, so this setting stays for every later Equals call.
    UseCRC = AUseCRC;
    return a.Equals(&b);
}

uint32_t TFileInfo::CRC32() const
{
    // Zero marks a checksum not yet counted, so a file whose CRC is zero, or one that is missing,
    // is read again on each call.
    if (FCRC32 == 0)
        CalcCRC32();
    return FCRC32;
}

void TFileInfo::CalcCRC32() const
{
    FCRC32 = 0;
    const QString full = FullPath();
    if (FileOps().FileExists(full))
        FCRC32 = FileCRC32(full);
}

QString TFileInfo::FullPath() const
{
    return JoinLocalPath(FPath, FFileName);
}
