#pragma once
// Writes a reference client folder for tests: a few hundred files in nested
// folders with mixed-case names, deterministic for a given seed, matching the
// emulator's default resource description (tools/appserver/make_reference.py).

#include <QString>
#include <QStringList>

struct ReferenceFolderOptions {
    int files = 300; // about this many files
    int seed = 1;
};

// Creates `folder` (and parents) and fills it; returns the relative paths of
// the files written ("/"-separated), sorted. Throws std::runtime_error on failure.
QStringList MakeReferenceFolder(const QString& folder, const ReferenceFolderOptions& options = {});
