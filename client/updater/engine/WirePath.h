#pragma once
// Paths on the wire (from the server, in resource masks, inventory keys) use
// "\" and compare without regard to case; local paths use "/". Every wire
// path that becomes a local file goes through WireToLocalPath, which keeps it
// below the given root folder.

#include "platform/Exceptions.h"

#include <QString>

OST_DECLARE_EXCEPTION(EWirePathError, Exception)

// Maps a relative wire path ("Reports\list.frx") to a local path below
// ARoot ("<root>/Reports/list.frx"). Refuses, with EWirePathError, an empty
// path, absolute paths ("\x", "/x", "\\host"), drive letters ("C:"), "." and
// ".." parts, empty parts and NUL characters. Each part is matched against
// the existing entries of its folder without regard to case (an exact match
// wins), so a file that differs only in case from the wire name is found
// instead of being written a second time.
// How much of the path is matched against the disk: every part, the
// folders only (a new file), or nothing (a path read from the disk already
// has the right spelling).
enum class TCaseResolution { All, Folders, None };
QString WireToLocalPath(const QString& ARoot, const QString& AWirePath,
                        TCaseResolution AResolution = TCaseResolution::All);

// A relative local path ("Reports/list.frx") in wire form ("Reports\list.frx").
QString LocalToWirePath(const QString& ARelative);

// Joins a folder and a name with exactly one "/".
QString JoinLocalPath(const QString& AFolder, const QString& AName);
