// The emulator starts on a free port, answers an anonymous login over plain
// HTTP, and is gone after the fixture is destroyed.

#include "tools/testkit/AppServerProcess.h"
#include "tools/testkit/ReferenceFolder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// One HTTP/1.0 POST over a raw socket; returns the whole reply.
QByteArray Post(quint16 port, const QByteArray& body)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A refused connection returns an empty reply, so the callers' expectations fail instead of
    // this helper.
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return {};
    }
    // With HTTP/1.0 the server closes the connection after replying, and that close ends the read
    // loop below.
    const QByteArray request = "POST /any/path HTTP/1.0\r\nHost: 127.0.0.1\r\n"
                               "Content-Type: application/x-www-form-urlencoded;charset=utf-8\r\n"
                               "Content-Length: " +
                               QByteArray::number(body.size()) + "\r\n\r\n" + body;
    EXPECT_EQ(write(fd, request.constData(), request.size()), request.size());
    QByteArray reply;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0)
        reply.append(buffer, n);
    close(fd);
    return reply;
}

QByteArray Form(const QByteArray& method, const QByteArray& session, const QString& task)
{
    // Only task is percent-encoded; method and session are sent as given.
    return "method=" + method + "&sessionid=" + session + "&task=" + QUrl::toPercentEncoding(task);
}

} // namespace

TEST(AppServerProcess, AnswersAnonymousLoginAndStopsOnDestruction)
{
    // The pid is kept outside the inner scope so the process can be checked after the server
    // object is destroyed.
    pid_t pid = -1;
    {
        AppServerProcess server;
        pid = server.Pid();
        ASSERT_GT(server.Port(), 0);
        EXPECT_EQ(server.Url(), QStringLiteral("http://127.0.0.1:%1/").arg(server.Port()));

        // RFC 1321: the MD5 of no bytes.
        const QString emptyDigest = AppServerProcess::PasswordDigest(QString());
        EXPECT_EQ(emptyDigest, QStringLiteral("ver3:D41D8CD98F00B204E9800998ECF8427E"));
        // The trust code is the hex MD5 of a fixed string, placed in the login element next to the
        // password digest.
        const QString trust =
            QString::fromLatin1(QCryptographicHash::hash("SESSIONPROVIDERlogin", QCryptographicHash::Md5).toHex());
        const QString login =
            QStringLiteral("<SESSIONPROVIDER action=\"login\" LOGIN=\"nobody\" PASSWORD=\"%1\" BUDGET_ID=\"0\" "
                           "CURDATE=\"2026-12-16\" TRUST_CODE=\"%2\" zip_result=\"1\"/>")
                .arg(emptyDigest, trust);
        const QByteArray reply = Post(server.Port(), Form("job_process", "0", login));
        EXPECT_TRUE(reply.startsWith("HTTP/1.1 200")) << reply.constData();
        // The $ anchor requires the session element to end the reply.
        const QRegularExpression id(QStringLiteral("<SESSIONPROVIDER SESSION_ID=\"(\\d+)\"/>$"));
        EXPECT_TRUE(id.match(QString::fromUtf8(reply)).hasMatch()) << reply.constData();

        // A wrong password is refused with an error result, not a session.
        const QString wrong =
            QString(login).replace(emptyDigest, AppServerProcess::PasswordDigest(QStringLiteral("x")));
        EXPECT_TRUE(Post(server.Port(), Form("job_process", "0", wrong)).contains("\r\n\r\nerror:<ERROR code=\"2\">"));
    }
    // Signal 0 only tests whether the process exists. A non-zero result means it is gone or cannot
    // be signalled.
    EXPECT_NE(kill(pid, 0), 0) << "the emulator still runs after the fixture ended";
}

TEST(AppServerProcess, ReportsAnEmulatorThatCannotStart)
{
    AppServerOptions options;
    options.root = QStringLiteral("/nonexistent/reference/folder");
    // A reference folder that does not exist makes the constructor throw.
    EXPECT_THROW(AppServerProcess{options}, std::runtime_error);
}

TEST(ReferenceFolder, WritesNestedMixedCaseFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QStringList files = MakeReferenceFolder(dir.filePath(QStringLiteral("ref")));
    // The default asks for about 300 files, so 250 leaves room for the count the script actually
    // writes.
    EXPECT_GE(files.size(), 250);
    EXPECT_TRUE(files.contains(QStringLiteral("HostBridge.dll")));
    EXPECT_EQ(QFileInfo(dir.filePath(QStringLiteral("ref/Data/Big/Exact200000.bin"))).size(), 200000);
    // A path with three or more slashes is a file nested at least three folders deep.
    EXPECT_TRUE(std::any_of(files.begin(), files.end(), [](const QString& f) { return f.count(u'/') >= 3; }));
    // The same default seed written into a second folder must give the same sorted list.
    EXPECT_EQ(files, MakeReferenceFolder(dir.filePath(QStringLiteral("again")))); // deterministic
}
