/*
 * Runs a loopback HTTP server on its own thread that takes one connection at a time, reads one
 * request, records its headers and body, answers and closes. The reply is the next queued body
 * under "200 OK" while any are queued, otherwise the status, reason and body last given to
 * SetReply. The constructor binds and learns the port before starting the thread; the destructor
 * shuts the listening socket so that the blocked accept fails and Serve returns, then joins. One
 * mutex guards the reply settings, the queue and the recorded requests, which the test thread and
 * the serving thread share.
 */
#include "server_client/tests/support/CaptureHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

CaptureHttpServer::CaptureHttpServer()
{
    FListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // The zero port in addr lets bind take any free port; getsockname then writes the chosen one
    // back into addr, which is why len goes by address.
    if (FListen < 0 || ::bind(FListen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(FListen, 8) != 0 || ::getsockname(FListen, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        throw std::runtime_error("capture server: cannot listen");
    FPort = ntohs(addr.sin_port);
    // The thread starts last, so Serve only ever sees FListen and FPort already set.
    FThread = std::thread([this] { Serve(); });
}

CaptureHttpServer::~CaptureHttpServer()
{
    ::shutdown(FListen, SHUT_RDWR);
    // The join finishes only because the shutdown above made accept fail; the descriptor is closed
    // after the thread is done with it.
    FThread.join();
    ::close(FListen);
}

QString CaptureHttpServer::Url() const
{
    return QStringLiteral("http://127.0.0.1:%1/").arg(FPort);
}

void CaptureHttpServer::SetReply(int AStatus, const QByteArray& AReason, const QByteArray& ABody)
{
    std::lock_guard lock(FMutex);
    FStatus = AStatus;
    FReason = AReason;
    FBody = ABody;
}

void CaptureHttpServer::QueueReplies(const QList<QByteArray>& ABodies)
{
    std::lock_guard lock(FMutex);
    FQueue = ABodies;
}

QList<TCapturedRequest> CaptureHttpServer::Requests() const
{
    std::lock_guard lock(FMutex);
    return FRequests;
}

void CaptureHttpServer::Serve()
{
    for (;;) {
        // A negative result, as after the destructor's shutdown, ends the serving thread.
        const int fd = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            return;
        QByteArray data;
        char buf[65536];
        // One request per connection: headers, then Content-Length bytes.
        qsizetype headerEnd = -1;
        qsizetype length = 0;
        TCapturedRequest request;
        for (;;) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            data.append(buf, n);
            // Headers are parsed once, on the read that first brings the blank line; the body then
            // starts at headerEnd + 4.
            if (headerEnd < 0 && (headerEnd = data.indexOf("\r\n\r\n")) >= 0) {
                const QList<QByteArray> lines = data.left(headerEnd).split('\n');
                // Index 0 is the request line, so it is skipped; trimmed() drops the '\r' left by
                // splitting on '\n'.
                for (qsizetype i = 1; i < lines.size(); ++i) {
                    const qsizetype colon = lines[i].indexOf(':');
                    if (colon > 0)
                        request.Headers[lines[i].left(colon).trimmed().toLower()] = lines[i].mid(colon + 1).trimmed();
                }
                // Without a Content-Length header the body length is 0.
                length = request.Headers.value("content-length", "0").toLongLong();
            }
            // For "POST / HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello", headerEnd is 32, so reading
            // stops once 32 + 4 + 5 = 41 bytes are in.
            if (headerEnd >= 0 && data.size() >= headerEnd + 4 + length)
                break;
        }
        request.Body = data.mid(headerEnd + 4, length);
        QByteArray reply;
        {
            std::lock_guard lock(FMutex);
            FRequests << request;
            // A queued body always goes out as "200 OK", whatever SetReply last set.
            const bool queued = !FQueue.isEmpty();
            const QByteArray body = queued ? FQueue.takeFirst() : FBody;
            const QByteArray status = queued ? "200 OK" : QByteArray::number(FStatus) + ' ' + FReason;
            reply = "HTTP/1.1 " + status + "\r\nContent-Length: " + QByteArray::number(body.size()) +
                    "\r\nConnection: close\r\n\r\n" + body;
        }
        ::send(fd, reply.constData(), size_t(reply.size()), MSG_NOSIGNAL);
        ::close(fd);
    }
}
