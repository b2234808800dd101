/*
 * Reads and sets file modification times in milliseconds through stat and utimensat.
 */
#include "platform/FileTimes.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace {
int64_t FloorDiv(int64_t a, int64_t b)
{
    // Division that rounds toward minus infinity: FloorDiv(-1500, 1000) is -2, where plain
    // division gives -1.
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}
} // namespace

std::optional<int64_t> FileModificationMSecs(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return int64_t(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
}

QDateTime FileModificationTime(const QString& path)
{
    const auto ms = FileModificationMSecs(path);
    if (!ms)
        return QDateTime();
    return QDateTime::fromMSecsSinceEpoch(*ms, Qt::LocalTime);
}

bool SetFileModificationMSecs(const QString& path, int64_t msecsSinceEpoch)
{
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = time_t(FloorDiv(msecsSinceEpoch, 1000));
    // The floor above keeps this in 0..999 ms: -1500 ms becomes -2 s plus 500000000 ns, a form
    // utimensat accepts.
    times[1].tv_nsec = long(msecsSinceEpoch - int64_t(times[1].tv_sec) * 1000) * 1000000L;
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

bool SetFileModificationTime(const QString& path, const QDateTime& time)
{
    if (!time.isValid()) {
        // errno is set by hand, so an invalid time meets the same false-with-errno contract as a
        // failed system call.
        errno = EINVAL;
        return false;
    }
    return SetFileModificationMSecs(path, time.toMSecsSinceEpoch());
}
