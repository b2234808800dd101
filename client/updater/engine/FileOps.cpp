/*
 * Implements the file operations on Linux system calls, each one that changes the disk calling
 * BeforeChange first so a replacement object can fail or stop it. Installed() holds the
 * process-wide object that FileOps() returns and SetFileOps() swaps. TNewFile, and so Copy, reach
 * the disk only through FileOps(), so a replacement sees their calls too. A TNewFile needs Create,
 * then its writes and attribute changes, then Finish, and Copy keeps exactly that order.
 */
#include "client/updater/engine/FileOps.h"

#include <QFile>
#include <QThread>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::shared_ptr<TFileOps>& Installed()
{
    // Built on first use, so FileOps() works even when called from other static initializers.
    static std::shared_ptr<TFileOps> ops = std::make_shared<TFileOps>();
    return ops;
}

QByteArray Native(const QString& APath)
{
    return QFile::encodeName(APath);
}

// Runs AClose on the descriptor and keeps the errno of the step that failed.
template <typename F>
bool WithDescriptor(int AFile, F AWork)
{
    const bool ok = AWork(AFile);
    // close may overwrite errno; saving it first leaves the caller the errno of the step that
    // failed.
    const int e = errno;
    ::close(AFile);
    errno = e;
    return ok;
}

} // namespace

void TFileOps::BeforeChange(const char*, const QString&) {}

bool TFileOps::Rename(const QString& AFrom, const QString& ATo)
{
    BeforeChange("rename", AFrom);
    const QByteArray from = Native(AFrom), to = Native(ATo);
    // RENAME_NOREPLACE makes the existence check and the rename one step, failing with EEXIST when
    // ATo exists.
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // Only a missing flag (EINVAL) or a missing system call (ENOSYS) falls back; any other errno
    // is the real failure.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the no-replace flag: check, then rename.
    struct stat st;
    // lstat, so a link at ATo counts as existing even when it points nowhere.
    if (::lstat(to.constData(), &st) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::rename(from.constData(), to.constData()) == 0;
}

bool TFileOps::Replace(const QString& AFrom, const QString& ATo)
{
    BeforeChange("replace", AFrom);
    return ::rename(Native(AFrom).constData(), Native(ATo).constData()) == 0;
}

bool TFileOps::ClearReadOnly(const QString& AFileName)
{
    BeforeChange("attributes", AFileName);
    struct stat st;
    const QByteArray name = Native(AFileName);
    if (::lstat(name.constData(), &st) != 0)
        return false;
    if (S_ISLNK(st.st_mode) || (st.st_mode & S_IWUSR))
        return true;
    // Keeps every other bit, setuid and sticky included, and adds only owner write: 0444 becomes
    // 0644.
    return ::fchmodat(AT_FDCWD, name.constData(), (st.st_mode & 07777) | S_IWUSR, AT_SYMLINK_NOFOLLOW) == 0;
}

bool TFileOps::Remove(const QString& AFileName)
{
    BeforeChange("remove", AFileName);
    return ::unlink(Native(AFileName).constData()) == 0;
}

bool TFileOps::MakePath(const QString& AFolder)
{
    const QByteArray path = Native(AFolder);
    if (path.isEmpty() || EntryKind(AFolder) == TEntryKind::Folder)
        return true;
    BeforeChange("mkdir", AFolder);
    // Creates each prefix that ends before a '/', then the whole path at i == size: "/a/b" tries
    // "/a", then "/a/b". Starting at 1 skips the lone root "/".
    for (qsizetype i = 1; i <= path.size(); ++i) {
        if (i < path.size() && path.at(i) != '/')
            continue;
        const QByteArray part = path.left(i);
        // EEXIST is accepted for every prefix, so a file standing in the way shows up only through
        // a later mkdir's error or the final stat.
        if (::mkdir(part.constData(), 0777) != 0 && errno != EEXIST)
            return false;
    }
    struct stat st;
    if (::stat(path.constData(), &st) != 0)
        return false;
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    return true;
}

int TFileOps::Create(const QString& AFileName, unsigned AMode)
{
    BeforeChange("create", AFileName);
    const QByteArray name = Native(AFileName);
    struct stat st;
    // An existing entry is removed first; unlink removes a link itself, never its target.
    if (::lstat(name.constData(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            errno = EISDIR;
            return -1;
        }
        // ENOENT means the entry vanished after lstat, which is the wanted state.
        if (::unlink(name.constData()) != 0 && errno != ENOENT)
            return -1;
    }
    // Should anything appear at the name in between, O_EXCL refuses it
    // rather than writing through it.
    return ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode_t(AMode));
}

bool TFileOps::Write(int AFile, const char* AData, int64_t ASize)
{
    BeforeChange("write", QString());
    // Loops because write may store fewer bytes than asked; EINTR retries the same chunk. A size
    // of 0 writes nothing and succeeds.
    for (int64_t done = 0; done < ASize;) {
        const ssize_t w = ::write(AFile, AData + done, size_t(ASize - done));
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += w;
    }
    return true;
}

bool TFileOps::CopyData(int AIn, int AOut, int64_t ASizeHint)
{
    BeforeChange("copy", QString());
    int64_t left = ASizeHint;
    while (left > 0) {
        // With null offsets copy_file_range uses and advances both descriptors' offsets, so the
        // read loop below resumes exactly where the kernel stopped.
        const ssize_t n = ::copy_file_range(AIn, nullptr, AOut, nullptr, static_cast<size_t>(left), 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // These mean the kernel cannot copy between these descriptors; the read loop then does
            // the whole copy.
            if (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL)
                break;
            return false;
        }
        // 0 means end of AIn, for example a file that shrank below the hint.
        if (n == 0)
            break;
        left -= n;
    }
    // Whatever the kernel could not copy (other file systems, a file that grew).
    char buf[1 << 16];
    // Reads until end of file, not up to the hint, so a grown file is copied whole; after a
    // complete kernel copy the first read returns 0 and ends it.
    for (;;) {
        const ssize_t r = ::read(AIn, buf, sizeof buf);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (r == 0)
            return true;
        for (ssize_t done = 0; done < r;) {
            const ssize_t w = ::write(AOut, buf + done, static_cast<size_t>(r - done));
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            done += w;
        }
    }
}

bool TFileOps::SetMode(int AFile, unsigned AMode)
{
    BeforeChange("mode", QString());
    return ::fchmod(AFile, mode_t(AMode)) == 0;
}

bool TFileOps::SetTime(int AFile, int64_t AMTimeNs)
{
    BeforeChange("time", QString());
    struct timespec t;
    t.tv_sec = time_t(AMTimeNs / 1000000000);
    t.tv_nsec = long(AMTimeNs % 1000000000);
    // Division truncates toward zero, so a time before 1970 leaves a negative remainder: -1 ns
    // gives 0 s and -1 ns, normalised to -1 s and 999999999 ns.
    if (t.tv_nsec < 0) {
        t.tv_nsec += 1000000000;
        --t.tv_sec;
    }
    const struct timespec times[2] = {t, t};
    return ::futimens(AFile, times) == 0;
}

bool TFileOps::Close(int AFile)
{
    return ::close(AFile) == 0;
}

int TFileOps::OpenRead(const QString& AFileName)
{
    return ::open(Native(AFileName).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
}

bool TFileOps::SyncFile(const QString& AFileName)
{
    BeforeChange("sync", AFileName);
    // O_NOFOLLOW makes the open fail on a link, so only the file itself is flushed.
    const int fd = ::open(Native(AFileName).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    return WithDescriptor(fd, [](int f) {
        struct stat st;
        if (::fstat(f, &st) != 0)
            return false;
        // A folder or device opened here is refused with EINVAL; folders go through SyncFolder.
        if (!S_ISREG(st.st_mode)) {
            errno = EINVAL;
            return false;
        }
        return ::fsync(f) == 0;
    });
}

bool TFileOps::SyncFolder(const QString& AFolder)
{
    BeforeChange("sync folder", AFolder);
    const int fd = ::open(Native(AFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    return WithDescriptor(fd, [](int f) { return ::fsync(f) == 0; });
}

bool TFileOps::SyncFileSystem(const QString& APath)
{
    BeforeChange("sync file system", APath);
    const int fd = ::open(Native(APath).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    return WithDescriptor(fd, [](int f) { return ::syncfs(f) == 0; });
}

bool TFileOps::Copy(const QString& ASource, const QString& ATarget)
{
    // The source is opened following links, unlike the target.
    const int in = ::open(Native(ASource).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    return WithDescriptor(in, [&](int f) {
        struct stat st;
        if (::fstat(f, &st) != 0)
            return false;
        if (S_ISDIR(st.st_mode)) {
            errno = EISDIR;
            return false;
        }
        // Destroyed when the lambda returns, removing the partial target unless Finish succeeded,
        // before WithDescriptor closes the source.
        TNewFile out(ATarget);
        // Created as 0600 and given the source's mode only after the content is in, so until then
        // only the owner can open it; && stops at the first failing step, leaving its errno.
        return out.Create(0600) && out.CopyFrom(f, st.st_size) && out.SetMode(st.st_mode & 07777) &&
               out.SetTime(int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec) && out.Finish();
    });
}

void TFileOps::Sleep(int AMilliseconds)
{
    QThread::msleep(static_cast<unsigned long>(AMilliseconds));
}

bool TFileOps::FileExists(const QString& AFileName)
{
    struct stat st;
    return ::stat(Native(AFileName).constData(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool TFileOps::FolderExists(const QString& AFolder)
{
    struct stat st;
    return ::stat(Native(AFolder).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

TFileOps& FileOps()
{
    return *Installed();
}

void SetFileOps(std::shared_ptr<TFileOps> AOps)
{
    Installed() = AOps ? std::move(AOps) : std::make_shared<TFileOps>();
}

TEntryKind EntryKind(const QString& APath)
{
    struct stat st;
    if (::lstat(Native(APath).constData(), &st) != 0)
        return TEntryKind::None;
    if (S_ISREG(st.st_mode))
        return TEntryKind::File;
    if (S_ISDIR(st.st_mode))
        return TEntryKind::Folder;
    if (S_ISLNK(st.st_mode))
        return TEntryKind::Link;
    return TEntryKind::Other;
}

namespace {
unsigned ReadUmask()
{
    // Read, never set: setting it, even for a moment, would race with other
    // threads creating files.
    if (FILE* f = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, f))
            found = std::sscanf(line, "Umask: %o", &mask) == 1;
        std::fclose(f);
        if (found)
            return mask & 0777;
    }
    return 022;
}
} // namespace

unsigned CurrentUmask()
{
    // The program never changes it: read once, not for every file.
    static const unsigned mask = ReadUmask();
    return mask;
}

bool IsProgramContent(const QByteArray& AHead)
{
    // The literal is split because in "\x7fELF" the E would be read as another hex digit of the
    // escape.
    return AHead.startsWith("\x7f"
                            "ELF") ||
           AHead.startsWith("#!");
}

unsigned FetchedFileMode(const QString& ATarget, const QByteArray& AHead)
{
    struct stat st;
    // Only a regular file at ATarget lends its bits; a link or folder there falls to the default.
    if (::lstat(Native(ATarget).constData(), &st) == 0 && S_ISREG(st.st_mode))
        return st.st_mode & 0777;
    // Umask 022 keeps 0755 and 0644; umask 027 gives 0750 and 0640.
    return (IsProgramContent(AHead) ? 0755u : 0644u) & ~CurrentUmask();
}

TNewFile::~TNewFile()
{
    if (FHandle >= 0)
        FileOps().Close(FHandle);
    if (FCreated && !FKeep) {
        // Never leave a partial file behind: it would fill the disk and
        // could be taken for a finished one.
        const int e = errno;
        FileOps().Remove(PartName());
        errno = e;
    }
}

bool TNewFile::Create(unsigned AMode)
{
    // A handle of -1 leaves FCreated false, so the destructor never removes a part file it did not
    // create.
    FHandle = FileOps().Create(PartName(), AMode);
    FCreated = FHandle >= 0;
    return FCreated;
}

bool TNewFile::Write(const char* AData, int64_t ASize)
{
    return FileOps().Write(FHandle, AData, ASize);
}

bool TNewFile::CopyFrom(int AIn, int64_t ASizeHint)
{
    return FileOps().CopyData(AIn, FHandle, ASizeHint);
}

bool TNewFile::SetMode(unsigned AMode)
{
    return FileOps().SetMode(FHandle, AMode);
}

bool TNewFile::SetTime(int64_t AMTimeNs)
{
    return FileOps().SetTime(FHandle, AMTimeNs);
}

bool TNewFile::Finish()
{
    const int fd = FHandle;
    // Cleared before Close so the destructor never closes the descriptor a second time, even when
    // Close fails.
    FHandle = -1;
    if (!FileOps().Close(fd) || !FileOps().Replace(PartName(), FFileName))
        return false;
    // Set only after the rename; on any earlier failure the destructor removes the part file.
    FKeep = true;
    return true;
}
