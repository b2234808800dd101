/*
 * Implements named mutexes as exclusive flock locks on one file per name in a per-user lock
 * folder. TryAcquire creates the folder and the file and keeps the locked descriptor for the
 * object's lifetime. Exists only opens a file that is already there and probes it.
 */
#include "platform/NamedMutex.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QString LockFolder()
{
    QString runtime = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
        return runtime + QStringLiteral("/ostrel-locks");
    // The user id in the folder name keeps different users of the shared /tmp apart.
    return QStringLiteral("/tmp/ostrel-locks-%1").arg(getuid());
}

// Mutex names hold blanks, ':' and '\': keep letters and digits, encode the rest.
QString FileNameFor(const QString& name)
{
    // Every other character becomes % and four hex digits, '%' included, so two different names
    // never share a file: "Global\A B" gives "Global%005cA%0020B.lock".
    QString out;
    for (QChar c : name) {
        if (c.isLetterOrNumber() || c == u'-' || c == u'.' || c == u'_')
            out += c;
        else
            out += QStringLiteral("%%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    }
    return out + QStringLiteral(".lock");
}

int OpenLockFile(const QString& name, bool create)
{
    const QString folder = LockFolder();
    if (create) {
        // A failure, most often because the folder already exists, is ignored; open below reports
        // any real problem.
        mkdir(QFile::encodeName(folder).constData(), 0700);
    }
    const QByteArray path = QFile::encodeName(folder + QLatin1Char('/') + FileNameFor(name));
    // O_CLOEXEC keeps spawned programs from inheriting the descriptor, and so from holding the
    // lock.
    return open(path.constData(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0600);
}
} // namespace

TNamedMutex::~TNamedMutex()
{
    close(FFd); // closing the descriptor releases the lock
}

QString TNamedMutex::LockFilePath(const QString& name)
{
    return LockFolder() + QLatin1Char('/') + FileNameFor(name);
}

std::unique_ptr<TNamedMutex> TNamedMutex::TryAcquire(const QString& name)
{
    const int fd = OpenLockFile(name, true);
    if (fd < 0)
        return nullptr;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return nullptr;
    }
    return std::unique_ptr<TNamedMutex>(new TNamedMutex(fd));
}

bool TNamedMutex::Exists(const QString& name)
{
    const int fd = OpenLockFile(name, false);
    if (fd < 0)
        return false; // never created: nobody holds it
    // A shared probe fails exactly when a holder has the exclusive lock.
    const bool held = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(fd);
    return held;
}
