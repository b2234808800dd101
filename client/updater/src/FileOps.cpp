/*
 * Implements the plain file operations on POSIX calls; each one reports failure by returning false
 * and keeps errno. One shared instance, created on first use, is returned by FileOps and can be
 * replaced with SetFileOps. Copy writes the target through CopyBytes, which tries copy_file_range
 * first and then ordinary reads and writes for the rest. If any step of the copy fails, Copy
 * removes the target.
 */
#include "client/updater/src/FileOps.h"

#include <QFile>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::shared_ptr<TFileOps>& Installed()
{
    // A function-local static, created on the first call, so FileOps works even before SetFileOps
    // is ever called.
    static std::shared_ptr<TFileOps> ops = std::make_shared<TFileOps>();
    return ops;
}

QByteArray Native(const QString& APath)
{
    // Converts the path to the file system's encoding for the POSIX calls.
    return QFile::encodeName(APath);
}

// Copies the bytes of AIn to AOut; the kernel does the work where it can.
bool CopyBytes(int AIn, int AOut, off_t ASize)
{
    off_t left = ASize;
    while (left > 0) {
        const ssize_t n = ::copy_file_range(AIn, nullptr, AOut, nullptr, static_cast<size_t>(left), 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // These errors mean copy_file_range cannot serve this pair of files, not that the data
            // failed. Because the offsets are null, the file offsets have already advanced, so the
            // read/write loop below carries on where the kernel stopped.
            if (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL)
                break;
            return false;
        }
        // Zero means the source ended before ASize bytes; the read loop confirms this with its own
        // zero.
        if (n == 0)
            break;
        left -= n;
    }
    // Whatever the kernel could not copy (other file systems, a file that grew).
    char buf[1 << 16];
    for (;;) {
        const ssize_t r = ::read(AIn, buf, sizeof buf);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (r == 0)
            return true;
        // write may take fewer bytes than asked for, so this loop writes the rest of the block.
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

} // namespace

bool TFileOps::Rename(const QString& AFrom, const QString& ATo)
{
    const QByteArray from = Native(AFrom), to = Native(ATo);
    // RENAME_NOREPLACE makes the existence check and the rename one atomic step.
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // Only an unsupported flag (EINVAL or ENOSYS) leads to the fallback; EEXIST and every other
    // error are returned as they are.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the no-replace flag: check, then rename.
    struct stat st;
    // lstat does not follow links, so even a dangling symlink at ATo counts as existing.
    if (::lstat(to.constData(), &st) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::rename(from.constData(), to.constData()) == 0;
}

bool TFileOps::ClearReadOnly(const QString& AFileName)
{
    struct stat st;
    const QByteArray name = Native(AFileName);
    if (::stat(name.constData(), &st) != 0)
        return false;
    // If the owner can already write the file, nothing is changed.
    if (st.st_mode & S_IWUSR)
        return true;
    // Keeps every mode bit, special bits included, and adds owner write.
    return ::chmod(name.constData(), (st.st_mode & 07777) | S_IWUSR) == 0;
}

bool TFileOps::Remove(const QString& AFileName)
{
    return ::unlink(Native(AFileName).constData()) == 0;
}

bool TFileOps::Copy(const QString& ASource, const QString& ATarget)
{
    const QByteArray target = Native(ATarget);
    const int in = ::open(Native(ASource).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    struct stat st;
    if (::fstat(in, &st) != 0) {
        const int e = errno;
        ::close(in);
        errno = e;
        return false;
    }
    const int flags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC;
    // The target is created writable by its owner, so the data can be written even from a
    // read-only source; fchmod sets the source's exact mode after the copy.
    const mode_t mode = (st.st_mode & 0777) | S_IWUSR;
    int out = ::open(target.constData(), flags, mode);
    if (out < 0 && errno == EACCES) {
        // A read-only ".~new" left by an earlier run must not stop the copy.
        ::chmod(target.constData(), S_IRUSR | S_IWUSR);
        out = ::open(target.constData(), flags, mode);
    }
    if (out < 0) {
        const int e = errno;
        ::close(in);
        errno = e;
        return false;
    }
    bool ok = CopyBytes(in, out, st.st_size);
    // errno is saved right after the copy, so that later calls cannot overwrite the reason.
    int e = errno;
    if (ok) {
        // Carries over the source's access and modification times with nanosecond precision.
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        ok = ::futimens(out, times) == 0 && ::fchmod(out, st.st_mode & 07777) == 0;
        e = errno;
    }
    // A failed close can mean that data was never written. It counts as a failure only when
    // everything before it succeeded, so the first error's errno is the one kept.
    if (::close(out) != 0 && ok) {
        ok = false;
        e = errno;
    }
    ::close(in);
    if (!ok) {
        // Never leave a partial copy behind: it would fill the disk and could be
        // taken for a finished one.
        ::unlink(target.constData());
        errno = e;
    }
    return ok;
}

bool TFileOps::MakePath(const QString& AFolder)
{
    const QByteArray path = Native(AFolder);
    // An empty path, or a folder that already exists, succeeds without creating anything.
    if (path.isEmpty() || FolderExists(AFolder))
        return true;
    // mkdir runs on each prefix ending before a "/" and on the full path. For "/a/b/c", i stops at
    // 2 ("/a"), 4 ("/a/b") and 6 ("/a/b/c"); because i starts at 1, the root "/" on its own is
    // never passed.
    for (qsizetype i = 1; i <= path.size(); ++i) {
        if (i < path.size() && path.at(i) != '/')
            continue;
        const QByteArray part = path.left(i);
        // EEXIST is accepted for every part, whether the existing entry is a folder or a file; the
        // stat below catches a file at the full path.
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

void TFileOps::Sleep(int AMilliseconds)
{
    QThread::msleep(static_cast<unsigned long>(AMilliseconds));
}

bool TFileOps::FileExists(const QString& AFileName)
{
    struct stat st;
    // stat follows symlinks, so a link to a file counts as a file and a broken link counts as
    // nothing.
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
    // An empty pointer installs a fresh plain instance; the previous one is released once no other
    // shared owner holds it.
    Installed() = AOps ? std::move(AOps) : std::make_shared<TFileOps>();
}
