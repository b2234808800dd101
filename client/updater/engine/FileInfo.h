#pragma once
// TFileInfo: one file of an inventory (folder, name, size, last-write time,
// lazily computed CRC-32) and how two files compare.

#include "common/DateTime.h"

#include <QString>
#include <cstdint>

// One entry of a folder listing.
struct TSearchRec {
    QString Name;
    int64_t Size = 0;
    int64_t MTimeNs = 0; // last-write time, nanoseconds since 1970 (UTC)
    bool IsFolder = false;
};

class TFileInfo {
public:
    TFileInfo(const QString& AFileName, const QString& AFilePath, int64_t ASize, TDateTime AFileTime);
    TFileInfo(const QString& APath, const TSearchRec& ASearchRec);
    // From the folder of AFullFileName: the last entry matching its name part
    // (wildcards allowed) with a size other than 0; otherwise blank.
    explicit TFileInfo(const QString& AFullFileName);
    virtual ~TFileInfo() = default;

    // Size and last-write time equal, and with UseCRC the checksums too.
    // Names and folders are not compared.
    bool Equals(const TFileInfo* AObj) const;

    static bool CompareFilesEquals(const QString& AFileName1, const QString& AFileName2, bool AUseCRC);

    const QString& FileName() const { return FFileName; }
    const QString& Path() const { return FPath; }
    int64_t Size() const { return FSize; }
    // Local time, millisecond resolution.
    TDateTime FileTime() const;
    // Computed on first read; 0 is computed again on every read.
    uint32_t CRC32() const;
    QString FullPath() const;
    int Tag() const { return FTag; }
    void SetTag(int AValue) { FTag = AValue; }

    // Also compare checksums in Equals. Process-wide; only CompareFilesEquals sets it.
    static bool UseCRC;

private:
    void CalcCRC32() const;
    void Fill(const QString& APath, const TSearchRec& ASearchRec);

    QString FPath;
    QString FFileName;
    mutable TDateTime FDT;
    // Last-write time in milliseconds since 1970 (UTC) when it came from the
    // file system; the local time FDT is derived from it on first read.
    int64_t FUnixMs = 0;
    mutable bool FHasDT = true;
    mutable uint32_t FCRC32 = 0;
    int64_t FSize = 0;
    int FTag = 0;
};
