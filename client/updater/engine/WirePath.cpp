/*
 * Turns server paths into local paths below a root, and local relative paths back into server
 * form. WireToLocalPath first checks every part of the path, then builds the result one part at a
 * time with JoinLocalPath. Depending on the resolution mode, ResolveCase swaps each part for the
 * spelling of an existing entry in the folder built so far.
 */
#include "client/updater/engine/WirePath.h"

#include <QFile>
#include <QStringList>

#include <dirent.h>
#include <sys/stat.h>

namespace {

[[noreturn]] void Refuse(const QString& AWirePath, const char* AWhy)
{
    throw EWirePathError(QStringLiteral("Invalid file path \"%1\": %2").arg(AWirePath, QLatin1String(AWhy)));
}

bool Exists(const QString& APath)
{
    // lstat does not follow links, so a link whose target is missing still counts as existing.
    struct stat st;
    return ::lstat(QFile::encodeName(APath).constData(), &st) == 0;
}

// The entry of AFolder whose name equals AName without regard to case, or
// AName itself when there is none.
QString ResolveCase(const QString& AFolder, const QString& AName)
{
    // An exact match is checked first and wins without reading the folder.
    if (Exists(JoinLocalPath(AFolder, AName)))
        return AName;
    DIR* dir = ::opendir(QFile::encodeName(AFolder).constData());
    // A folder that cannot be opened, such as one not yet created, leaves the name as sent. Every
    // later part then keeps its spelling too, since its folder does not exist either.
    if (!dir)
        return AName;
    QString found = AName;
    // The first entry in readdir order that matches without regard to case is taken.
    while (dirent* e = ::readdir(dir)) {
        const QString name = QFile::decodeName(e->d_name);
        if (name.compare(AName, Qt::CaseInsensitive) == 0) {
            found = name;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

} // namespace

QString JoinLocalPath(const QString& AFolder, const QString& AName)
{
    // With an empty root the result is the relative local path itself.
    if (AFolder.isEmpty())
        return AName;
    if (AFolder.endsWith(QLatin1Char('/')))
        return AFolder + AName;
    return AFolder + QLatin1Char('/') + AName;
}

QString LocalToWirePath(const QString& ARelative)
{
    QString s = ARelative;
    s.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return s;
}

QString WireToLocalPath(const QString& ARoot, const QString& AWirePath, TCaseResolution AResolution)
{
    if (AWirePath.isEmpty())
        Refuse(AWirePath, "empty");
    if (AWirePath.contains(QChar(0)))
        Refuse(AWirePath, "NUL character");
    QString wire = AWirePath;
    wire.replace(QLatin1Char('/'), QLatin1Char('\\'));
    if (wire.startsWith(QLatin1Char('\\')))
        Refuse(AWirePath, "absolute path");
    if (wire.size() >= 2 && wire.at(1) == QLatin1Char(':'))
        Refuse(AWirePath, "drive letter");
    const QStringList parts = wire.split(QLatin1Char('\\'));
    QString local = ARoot;
    // Every part is checked before any disk access, so a refused path never reads a folder.
    for (const QString& part : parts) {
        if (part.isEmpty())
            Refuse(AWirePath, "empty part");
        if (part == QLatin1String(".") || part == QLatin1String(".."))
            Refuse(AWirePath, "relative part");
    }
    for (qsizetype i = 0; i < parts.size(); ++i) {
        // With Folders, "Reports\New\list.frx" matches "Reports" and "New" against the disk and
        // keeps "list.frx" as sent.
        const bool resolve =
            AResolution == TCaseResolution::All || (AResolution == TCaseResolution::Folders && i + 1 < parts.size());
        local = JoinLocalPath(local, resolve ? ResolveCase(local, parts[i]) : parts[i]);
    }
    return local;
}
