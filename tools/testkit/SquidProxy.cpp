/*
 * Writes a password file, a squid.conf that requires Basic authentication and, as root, hands the
 * private folder to an unprivileged user before squid starts through the base class's Start. The
 * destructor stops squid, then deletes the shared-memory files named after this instance's service
 * name. ProxyUrl and AccessLog later read the stored options, the port and the log file.
 */
#include "tools/testkit/SquidProxy.h"
#include "tools/testkit/ChildProcess.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>
#include <pwd.h>
#include <stdexcept>
#include <unistd.h>

namespace {

// A failed open or a short write throws. The file closes when QFile goes out of scope.
void WriteFile(const QString& APath, const QByteArray& AData)
{
    QFile file(APath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(AData) != AData.size())
        throw std::runtime_error("cannot write " + APath.toStdString());
}

// Hands the folder and its files to the user squid works as.
void GiveTo(const passwd* AUser, const QString& AFolder)
{
    // The first chown failure throws, and entries already handed over stay with the new owner.
    const auto own = [&](const QString& path) {
        if (chown(QFile::encodeName(path).constData(), AUser->pw_uid, AUser->pw_gid) != 0)
            throw std::runtime_error("cannot hand " + path.toStdString() + " to " + AUser->pw_name);
    };
    own(AFolder);
    QDirIterator it(AFolder, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        own(it.next());
}

} // namespace

SquidProxy::SquidProxy(const SquidOptions& AOptions) : FOptions(AOptions)
{
    // squid takes two seconds to shut down, whatever shutdown_lifetime says;
    // nothing of it needs to survive a test (its helpers end with their input).
    FStopSignal = SIGKILL;
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    // openssl passwd -apr1 prints a salted hash. trimmed drops the trailing newline so the file
    // line reads user:hash.
    const QByteArray hash =
        testkit::RunProgram({openssl, QStringLiteral("passwd"), QStringLiteral("-apr1"), FOptions.password}).trimmed();
    WriteFile(FilePath(QStringLiteral("passwd")), FOptions.user.toUtf8() + ':' + hash + '\n');
    // Only root looks up a worker: "proxy" first, then "nobody". For other users worker stays
    // null, and no cache_effective_user line is written.
    const passwd* worker = geteuid() == 0 ? getpwnam("proxy") : nullptr;
    if (geteuid() == 0 && !worker)
        worker = getpwnam("nobody");

    Start(QStringLiteral("squid"), [&](quint16 port) {
        QString conf = QStringLiteral("http_port 127.0.0.1:%1\n").arg(port);
        conf += QStringLiteral("pid_filename %1\ncache_log %2\naccess_log stdio:%3\ncoredump_dir %4\n")
                    .arg(FilePath(QStringLiteral("squid.pid")), FilePath(QStringLiteral("cache.log")),
                         FilePath(QStringLiteral("access.log")), Folder());
        // cache deny all and the small cache_mem keep squid from storing responses, and the pinger
        // helper is not started.
        conf += QStringLiteral("cache_store_log none\nnetdb_filename none\ncache_mem 8 MB\ncache deny all\n"
                               "shutdown_lifetime 0 seconds\npinger_enable off\n");
        if (worker)
            conf += QStringLiteral("cache_effective_user %1\n").arg(QString::fromLocal8Bit(worker->pw_name));
        conf += QStringLiteral("auth_param basic program /usr/lib/squid/basic_ncsa_auth %1\n"
                               "auth_param basic children 2 startup=1 idle=1\n"
                               "auth_param basic realm loopback\n"
                               "auth_param basic credentialsttl 1 second\n")
                    .arg(FilePath(QStringLiteral("passwd")));
        // The test's rules come before the final allow and deny. squid applies the first matching
        // http_access line, so a deny there wins over the authenticated allow.
        conf += FOptions.rules + u'\n';
        conf += QStringLiteral(
            "acl authenticated proxy_auth REQUIRED\nhttp_access allow authenticated\nhttp_access deny all\n");
        WriteFile(FilePath(QStringLiteral("squid.conf")), conf.toUtf8());
        // This runs after every file is written, so the worker also owns squid.conf and passwd. It
        // runs again when Start retries with another port.
        if (worker)
            GiveTo(worker, Folder());
        // For example, pid 4242 and port 3128 give "osttest4242x3128", so squids running in
        // parallel do not share segments.
        FServiceName = QStringLiteral("osttest%1x%2").arg(getpid()).arg(port);
        // -N keeps squid in the foreground and -n sets the service name that its shared-memory
        // files carry.
        return QStringList{QStringLiteral("-N"), QStringLiteral("-n"), FServiceName, QStringLiteral("-f"),
                           FilePath(QStringLiteral("squid.conf"))};
    });
}

SquidProxy::~SquidProxy()
{
    Stop();
    if (FServiceName.isEmpty())
        return;
    const QDir shm(QStringLiteral("/dev/shm"));
    // Removes the files in /dev/shm matching "<service name>-*".
    for (const QString& name : shm.entryList({FServiceName + QStringLiteral("-*")}, QDir::Files))
        QFile::remove(shm.filePath(name));
}

QString SquidProxy::ProxyUrl(bool AWithCredentials) const
{
    // User and password are inserted as they are, without percent-encoding.
    const QString credentials = AWithCredentials ? FOptions.user + u':' + FOptions.password + u'@' : QString();
    return QStringLiteral("http://") + credentials + QStringLiteral("127.0.0.1:") + QString::number(Port());
}

QStringList SquidProxy::AccessLog() const
{
    QFile file(FilePath(QStringLiteral("access.log")));
    // A missing or unreadable log, for example before the first request, gives an empty list
    // rather than an error.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}
