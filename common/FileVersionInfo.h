#pragma once
// The version information of a program file (see VersionResource.h for
// where it comes from). Nothing here raises; missing information gives
// empty texts.

#include <QByteArray>
#include <QString>

#include <cstdint>

// The fixed version block.
struct TVSFixedFileInfo {
    uint32_t dwSignature = 0;
    uint32_t dwStrucVersion = 0;
    uint32_t dwFileVersionMS = 0;
    uint32_t dwFileVersionLS = 0;
    uint32_t dwProductVersionMS = 0;
    uint32_t dwProductVersionLS = 0;
    uint32_t dwFileFlagsMask = 0;
    uint32_t dwFileFlags = 0;
    uint32_t dwFileOS = 0;
    uint32_t dwFileType = 0;
    uint32_t dwFileSubtype = 0;
    uint32_t dwFileDateMS = 0;
    uint32_t dwFileDateLS = 0;
};

struct TFileVersionInfo {
    int FSize = 0;    // size of the version resource, 0 when there is none
    QByteArray FInfo; // the version resource

    // An empty name reads the running program.
    void Init(const QString& fileName = QString());
    bool IsEmpty() const { return FInfo.isEmpty(); }
    bool GetFixedInfo(TVSFixedFileInfo& info) const;
    // major.minor, and with minorInfo also .release.build; empty without a
    // fixed block.
    QString GetVerStr(bool minorInfo) const;
    // The trimmed text of key in the string table of the first translation.
    QString GetStringInfo(const QString& key) const;

    // "%d.%d" of the high and low 16 bits.
    static QString ToStr(uint32_t version);
    static QString GetFileVerStr(const QString& fileName, bool minorInfo);
    static QString GetExeVerStr(bool minorInfo);
};
