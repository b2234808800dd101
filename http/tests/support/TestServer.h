#pragma once
// Starts one of the loopback test servers of http/tests/servers on a free
// port (the script prints its port on its first stdout line), reads what it
// recorded, and stops it when destroyed.

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class TTestServer {
public:
    // AScript: file name below http/tests/servers; AArgs: extra arguments.
    // "--log" with a file in the server's own folder is always passed.
    explicit TTestServer(const QString& AScript, const QStringList& AArgs = {});
    ~TTestServer();
    TTestServer(const TTestServer&) = delete;
    TTestServer& operator=(const TTestServer&) = delete;

    int Port() const { return FPort; }
    // The server's process id (to freeze it with SIGSTOP, thaw it with SIGCONT).
    qint64 Pid() const { return FProcess.processId(); }
    // "http://127.0.0.1:<port><path>"
    QString Url(const QString& APath) const;
    // A private folder for this server (certificates, downloads).
    QString Folder() const { return FDir.path(); }

    // The recorded requests, oldest first.
    QList<QJsonObject> Requests() const;
    // Number of TCP connections the server accepted.
    int Connections() const;
    // Value of request header AName (case ignored) of a recorded request.
    static QString Header(const QJsonObject& ARequest, const QString& AName);
    static QByteArray Body(const QJsonObject& ARequest);

private:
    QList<QJsonObject> Entries() const;

    QTemporaryDir FDir;
    QProcess FProcess;
    int FPort = 0;
};
