#pragma once
// The file operations of the update engines, behind one replaceable object so
// tests can make a rename, delete or copy fail (tests run as root, and plain
// permissions do not stop root) and so pauses do not really sleep.

#include <QString>
#include <cstdint>
#include <memory>

class TFileOps {
public:
    virtual ~TFileOps() = default;

    // Renames AFrom to ATo; fails when ATo exists. False with errno set on failure.
    virtual bool Rename(const QString& AFrom, const QString& ATo);
    // Makes the file writable (clears "read-only"). False with errno set.
    virtual bool ClearReadOnly(const QString& AFileName);
    // Removes the file. False with errno set.
    virtual bool Remove(const QString& AFileName);
    // Copies ASource to ATarget (created or truncated), keeping the source's
    // last-write time. On failure removes the partial target and returns
    // false with errno set.
    virtual bool Copy(const QString& ASource, const QString& ATarget);
    // Creates the folder and all missing parents. False with errno set.
    virtual bool MakePath(const QString& AFolder);
    // Pauses between rename attempts.
    virtual void Sleep(int AMilliseconds);

    virtual bool FileExists(const QString& AFileName);
    virtual bool FolderExists(const QString& AFolder);
};

// The installed file operations (the plain ones until something is installed).
TFileOps& FileOps();
// Installs replacement operations; an empty pointer restores the plain ones.
void SetFileOps(std::shared_ptr<TFileOps> AOps);
