// nginx and squid start from the test kit on a free loopback port with their
// own files, answer, and are gone after the fixture is destroyed.

#include "tools/testkit/NginxServer.h"
#include "tools/testkit/SquidProxy.h"
#include "tools/testkit/TestPki.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <csignal>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// One HTTP/1.0 request over a raw socket; the whole answer.
QByteArray Ask(quint16 port, const QByteArray& request)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QByteArray reply;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        write(fd, request.constData(), size_t(request.size())) == request.size()) {
        char buffer[4096];
        ssize_t n;
        while ((n = read(fd, buffer, sizeof buffer)) > 0)
            reply.append(buffer, n);
    }
    close(fd);
    return reply;
}

bool Alive(pid_t pid)
{
    return pid > 0 && kill(pid, 0) == 0;
}

// The processes whose parent is APid, zombies included.
QList<pid_t> Children(pid_t APid)
{
    QList<pid_t> children;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        if (text.mid(text.lastIndexOf(')') + 2).split(' ').value(1).toInt() == APid)
            children.append(entry.toInt());
    }
    return children;
}

} // namespace

TEST(LoopbackDaemon, NginxAnswersFromItsOwnFolderAndStops)
{
    pid_t pid = -1;
    {
        NginxServer nginx({QString(), QString(), QStringLiteral("location = /ok { return 200 \"hello\"; }")});
        pid = nginx.Pid();
        EXPECT_TRUE(Alive(pid));
        EXPECT_EQ(nginx.Url(QStringLiteral("/ok")), QStringLiteral("http://localhost:%1/ok").arg(nginx.Port()));
        const QByteArray reply = Ask(nginx.Port(), "GET /ok HTTP/1.0\r\nHost: localhost\r\n\r\n");
        EXPECT_TRUE(reply.startsWith("HTTP/1.1 200 OK")) << reply.constData();
        EXPECT_TRUE(reply.endsWith("\r\n\r\nhello"));
        EXPECT_TRUE(QFile::exists(nginx.Folder() + QStringLiteral("/nginx.pid")));
        EXPECT_TRUE(QFile::exists(nginx.Folder() + QStringLiteral("/access.log")));
    }
    EXPECT_FALSE(Alive(pid));
}

TEST(LoopbackDaemon, NginxServesTlsWithTheTestCertificate)
{
    QTemporaryDir dir;
    const TestPki pki = MakeTestPki(dir.filePath(QStringLiteral("pki")));
    for (const QString& file : {pki.caFile, pki.certFile, pki.keyFile})
        EXPECT_TRUE(QFile::exists(file)) << file.toStdString();
    NginxServer nginx({pki.certFile, pki.keyFile, QStringLiteral("location = /ok { return 200 \"hello\"; }")});
    EXPECT_TRUE(nginx.Tls());
    EXPECT_EQ(nginx.Url(QStringLiteral("/ok"), QStringLiteral("127.0.0.1")),
              QStringLiteral("https://127.0.0.1:%1/ok").arg(nginx.Port()));
    // Plain HTTP on the TLS port gets nginx's own refusal.
    EXPECT_TRUE(Ask(nginx.Port(), "GET /ok HTTP/1.0\r\n\r\n").startsWith("HTTP/1.1 400"));
}

TEST(LoopbackDaemon, ABadConfigurationFailsWithNginxsMessage)
{
    try {
        NginxServer nginx({QString(), QString(), QStringLiteral("no_such_directive on;")});
        FAIL() << "started";
    } catch (const std::runtime_error& e) {
        const QString text = QString::fromUtf8(e.what());
        EXPECT_TRUE(text.startsWith(QStringLiteral("nginx did not start:"))) << e.what();
        EXPECT_TRUE(text.contains(QStringLiteral("unknown directive \"no_such_directive\""))) << e.what();
    }
}

TEST(LoopbackDaemon, SquidAsksForBasicAuthenticationAndStops)
{
    pid_t pid = -1;
    QList<pid_t> helpers;
    {
        SquidProxy squid;
        pid = squid.Pid();
        EXPECT_EQ(squid.ProxyUrl(), QStringLiteral("http://agent:s3cret@127.0.0.1:%1").arg(squid.Port()));
        EXPECT_EQ(squid.ProxyUrl(false), QStringLiteral("http://127.0.0.1:%1").arg(squid.Port()));
        const QByteArray reply = Ask(squid.Port(), "GET http://127.0.0.1:1/ HTTP/1.0\r\n\r\n");
        EXPECT_TRUE(reply.startsWith("HTTP/1.1 407 Proxy Authentication Required")) << reply.left(200).constData();
        // "agent:s3cret": an origin that refuses, reported by squid itself.
        const QByteArray allowed = Ask(squid.Port(), "GET http://127.0.0.1:1/ HTTP/1.0\r\n"
                                                     "Proxy-Authorization: Basic YWdlbnQ6czNjcmV0\r\n\r\n");
        EXPECT_TRUE(allowed.startsWith("HTTP/1.1 503 Service Unavailable")) << allowed.left(200).constData();
        EXPECT_TRUE(squid.AccessLog().last().contains(QStringLiteral("GET http://127.0.0.1:1/ agent")));
        helpers = Children(pid);
        EXPECT_FALSE(helpers.isEmpty());
    }
    // Squid is gone, and so are its authentication helpers (none is left
    // behind as a child of this process).
    EXPECT_FALSE(Alive(pid));
    for (const pid_t child : Children(getpid()))
        EXPECT_FALSE(helpers.contains(child)) << child;
    // Its shared memory segments, named after this test process, are gone too.
    EXPECT_EQ(QDir(QStringLiteral("/dev/shm")).entryList({QStringLiteral("osttest%1x*").arg(getpid())}), QStringList());
}
