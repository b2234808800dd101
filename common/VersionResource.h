#pragma once
// The version resource of a program file: the VS_VERSIONINFO block of a
// Windows image, or the same block carried by an ELF note that our builds
// embed (section ".note.ostrel.version", note name "Ostrel", type 1; see
// ost_embed_version in cmake/Ostrel.cmake).

#include <QByteArray>
#include <QString>

// The raw block, or empty when the file has none or cannot be read.
QByteArray ReadVersionResource(const QString& fileName);

// Looks up a value by its path in the block: "\" for the fixed block,
// "\VarFileInfo\Translation", "\StringFileInfo\040904b0\ProductName". Keys
// compare without regard to case. Text values come back as UTF-16 bytes
// without the closing zero.
bool QueryVersionValue(const QByteArray& resource, const QString& path, QByteArray& value);
