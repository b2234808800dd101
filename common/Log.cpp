/*
 * Keeps one process-wide log state behind a mutex: the folder, the file-name suffix and an
 * optional clock. Each WriteLog call stamps the text, builds the path and appends the bytes while
 * holding the lock. The file is opened and closed on every call, so no handle is kept between
 * calls. The folder is created on first need, either by InitLogFolder or for the default
 * application name.
 */
#include "common/Log.h"

#include "platform/Exceptions.h"
#include "platform/KnownFolders.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace {
struct LogState {
    std::mutex lock;
    QString folder;
    QString suffix;
    std::function<TDateTime()> clock;
};

LogState& State()
{
    // A function-local static is constructed on the first call, so the state exists before any
    // caller uses it.
    static LogState state;
    return state;
}

QString ComputeFolder(const QString& appName)
{
    const QString folder = UserDataFolder() + QLatin1Char('/') + appName + QStringLiteral("/ClientLog/");
    // The result of mkpath is ignored; a folder that cannot be created only makes the later opens
    // fail, and those lines are lost.
    QDir().mkpath(folder);
    return folder;
}

QString FileNameLocked(LogState& s)
{
    // Runs with the lock held and fills in the folder lazily, the same way LogFolder does.
    if (s.folder.isEmpty())
        s.folder = ComputeFolder(DefaultLogAppName);
    const QString name = s.suffix.isEmpty() ? QStringLiteral("TavBoot.log")
                                            : QStringLiteral("TavBoot_") + s.suffix + QStringLiteral(".log");
    return s.folder + name;
}

// One write() per line, so lines of several processes do not interleave.
void AppendLine(const QString& path, const QByteArray& line, bool rewrite)
{
    // O_APPEND places each write at the current end of the file. With rewrite, the file is
    // truncated instead, which also drops lines written by other processes.
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (rewrite ? O_TRUNC : O_APPEND);
    const int fd = ::open(QFile::encodeName(path).constData(), flags, 0644);
    if (fd < 0)
        return;
    qsizetype done = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(fd, line.constData() + done, size_t(line.size() - done));
        // A write interrupted by a signal is retried; any other error, or a zero-byte write,
        // abandons the rest of the line.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    ::close(fd);
}
} // namespace

void InitLogFolder(const QString& appName)
{
    const QString folder = ComputeFolder(appName);
    LogState& s = State();
    std::lock_guard guard(s.lock);
    s.folder = folder;
}

QString LogFolder()
{
    LogState& s = State();
    std::lock_guard guard(s.lock);
    if (s.folder.isEmpty())
        s.folder = ComputeFolder(DefaultLogAppName);
    return s.folder;
}

void SetLogSuffix(const QString& suffix)
{
    LogState& s = State();
    std::lock_guard guard(s.lock);
    s.suffix = suffix;
}

QString LogSuffix()
{
    LogState& s = State();
    std::lock_guard guard(s.lock);
    return s.suffix;
}

QString LogFileName()
{
    LogState& s = State();
    std::lock_guard guard(s.lock);
    return FileNameLocked(s);
}

void WriteLog(const QString& text, bool rewrite)
{
    try {
        LogState& s = State();
        std::lock_guard guard(s.lock);
        // The clock is called while the lock is held, so a test clock must not call back into the
        // log.
        const TDateTime stamp = s.clock ? s.clock() : Now();
        const QByteArray line = (DateTimeToStr(stamp) + QLatin1Char(' ') + text + QStringLiteral("\r\n")).toUtf8();
        AppendLine(FileNameLocked(s), line, rewrite);
    } catch (...) {
        // The log never disturbs the work.
    }
}

void LogException(const std::exception& e)
{
    WriteLog(ExceptionClassName(e) + QStringLiteral(": ") + ExceptionMessage(e));
}

void SetLogClock(std::function<TDateTime()> clock)
{
    LogState& s = State();
    std::lock_guard guard(s.lock);
    s.clock = std::move(clock);
}
