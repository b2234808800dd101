#pragma once
// The file operations of the update engines, behind one replaceable object so
// tests can make an operation fail (tests run as root, and plain permissions
// do not stop root), end the process at a chosen operation, and so pauses do
// not really sleep.
//
// Every operation that changes the disk is a virtual of its own and calls
// BeforeChange first. The transaction's files are never reached through a
// link: new files are created with O_EXCL|O_NOFOLLOW after whatever stood at
// their name is removed, attributes are changed without following links.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>

class TFileOps {
public:
    virtual ~TFileOps() = default;

    // Renames AFrom to ATo; fails when ATo exists. False with errno set on failure.
    virtual bool Rename(const QString& AFrom, const QString& ATo);
    // Renames AFrom over ATo (one atomic step; the journal's replacement).
    virtual bool Replace(const QString& AFrom, const QString& ATo);
    // Makes the file writable (clears "read-only") without following a link;
    // a link has no such attribute and passes. False with errno set.
    virtual bool ClearReadOnly(const QString& AFileName);
    // Removes the file (a link itself, never what it points to). False with errno set.
    virtual bool Remove(const QString& AFileName);
    // Creates the folder and all missing parents. False with errno set.
    virtual bool MakePath(const QString& AFolder);

    // A new file for writing: whatever file or link stands at the name is
    // removed first (a folder is not: EISDIR), then the file is created with
    // O_EXCL|O_NOFOLLOW and mode AMode. The descriptor, or -1 with errno set.
    virtual int Create(const QString& AFileName, unsigned AMode);
    virtual bool Write(int AFile, const char* AData, int64_t ASize);
    // Copies the rest of AIn to AOut (the kernel does the work where it can).
    virtual bool CopyData(int AIn, int AOut, int64_t ASizeHint);
    virtual bool SetMode(int AFile, unsigned AMode);
    // Last-write (and access) time, nanoseconds since 1970 (UTC).
    virtual bool SetTime(int AFile, int64_t AMTimeNs);
    virtual bool Close(int AFile);
    // An existing file for reading, never through a link. The descriptor,
    // or -1 with errno set.
    virtual int OpenRead(const QString& AFileName);
    // Flushes one file (never through a link) / a folder's entries / the
    // whole file system that holds APath.
    virtual bool SyncFile(const QString& AFileName);
    virtual bool SyncFolder(const QString& AFolder);
    virtual bool SyncFileSystem(const QString& APath);

    // Copies ASource to the new file ATarget (Create), keeping the source's
    // mode and last-write time. On failure removes the partial target and
    // returns false with errno set.
    virtual bool Copy(const QString& ASource, const QString& ATarget);

    // Pauses between rename attempts.
    virtual void Sleep(int AMilliseconds);

    // Follow links (a share may hold them).
    virtual bool FileExists(const QString& AFileName);
    virtual bool FolderExists(const QString& AFolder);

protected:
    // Called before every operation that changes the disk.
    virtual void BeforeChange(const char* AOperation, const QString& APath);
};

// The installed file operations (the plain ones until something is installed).
TFileOps& FileOps();
// Installs replacement operations; an empty pointer restores the plain ones.
void SetFileOps(std::shared_ptr<TFileOps> AOps);

// What stands at a name, links not followed.
enum class TEntryKind { None, File, Folder, Link, Other };
TEntryKind EntryKind(const QString& APath);

// The process's file-creation mask, as it was at the first call.
unsigned CurrentUmask();
// Content that the system runs as a program: an ELF image or a "#!" script.
bool IsProgramContent(const QByteArray& AHead);
// The mode of a file fetched for ATarget: the permission bits of the file it
// replaces, else 0755 for a program and 0644 for anything else, less the
// umask.
unsigned FetchedFileMode(const QString& ATarget, const QByteArray& AHead);

// A file being written carries this suffix until it is finished, so a file
// under its own name is always whole: its content, mode and time.
inline const QString PartSuffix = QStringLiteral(".~part");

// A file being written through FileOps(), as AFileName + PartSuffix: Finish
// renames it to AFileName (over whatever stands there, a link included);
// without Finish it is removed again. Every call returns false with errno
// set on failure.
class TNewFile {
public:
    explicit TNewFile(QString AFileName) : FFileName(std::move(AFileName)) {}
    ~TNewFile();
    TNewFile(const TNewFile&) = delete;
    TNewFile& operator=(const TNewFile&) = delete;

    bool Create(unsigned AMode);
    bool Write(const char* AData, int64_t ASize);
    bool CopyFrom(int AIn, int64_t ASizeHint);
    bool SetMode(unsigned AMode);
    bool SetTime(int64_t AMTimeNs);
    // Closes the file and gives it its name.
    bool Finish();
    const QString& FileName() const { return FFileName; }
    QString PartName() const { return FFileName + PartSuffix; }

private:
    QString FFileName;
    int FHandle = -1;
    bool FCreated = false;
    bool FKeep = false;
};
