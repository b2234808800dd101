#pragma once
// A one-thread HTTP server on a free loopback port that records each request
// and answers with a scripted reply, to see what the connection puts on the wire.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <mutex>
#include <thread>

struct TCapturedRequest {
    QMap<QByteArray, QByteArray> Headers; // names in lower case
    QByteArray Body;
};

class CaptureHttpServer {
public:
    CaptureHttpServer();
    ~CaptureHttpServer();

    QString Url() const;
    // The reply to every following request.
    void SetReply(int AStatus, const QByteArray& AReason, const QByteArray& ABody);
    // Bodies (status 200) for the next requests, in order; then the reply above.
    void QueueReplies(const QList<QByteArray>& ABodies);
    QList<TCapturedRequest> Requests() const;

private:
    void Serve();

    int FListen = -1;
    int FPort = 0;
    std::thread FThread;
    mutable std::mutex FMutex;
    int FStatus = 200;
    QByteArray FReason = "OK";
    QByteArray FBody = "<OK/>";
    QList<TCapturedRequest> FRequests;
    QList<QByteArray> FQueue;
};
