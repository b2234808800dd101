/*
 * Runs a Python test server script as a child process, learns its port from the first line the
 * script prints to stdout, and reads back the JSON-lines log the script writes into a private
 * temporary folder. Entries parses the whole log again on each call, so Requests and Connections
 * see everything recorded up to that moment. The destructor kills the process rather than asking
 * it to stop.
 */
#include "TestServer.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <stdexcept>

TTestServer::TTestServer(const QString& AScript, const QStringList& AArgs)
{
    const QString script = qEnvironmentVariable("OST_SOURCE_DIR") + QStringLiteral("/http/tests/servers/") + AScript;
    QStringList args{QStringLiteral("-u"), script, QStringLiteral("--log"), FDir.filePath(QStringLiteral("log"))};
    args += AArgs;
    // Stderr is forwarded to the test's own stderr, so only stdout is read here, and its first
    // line must hold the port.
    FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
#ifdef OST_PYTHON
    FProcess.start(QStringLiteral(OST_PYTHON), args);
#else
    FProcess.start(QStringLiteral("python3"), args);
#endif
    if (!FProcess.waitForStarted(10000))
        throw std::runtime_error("cannot start python3 for " + AScript.toStdString());
    // Loops until a full line has arrived; each wait may last up to 30 seconds before the
    // constructor throws.
    while (!FProcess.canReadLine()) {
        if (!FProcess.waitForReadyRead(30000))
            throw std::runtime_error("test server gave no port: " + AScript.toStdString());
    }
    // A line that is not a number gives 0 from toInt, which the check below rejects.
    FPort = QString::fromUtf8(FProcess.readLine()).trimmed().toInt();
    if (FPort <= 0)
        throw std::runtime_error("test server printed no port: " + AScript.toStdString());
}

TTestServer::~TTestServer()
{
    FProcess.kill();
    FProcess.waitForFinished(10000);
}

QString TTestServer::Url(const QString& APath) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(FPort).arg(APath);
}

QList<QJsonObject> TTestServer::Entries() const
{
    QList<QJsonObject> entries;
    QFile file(FDir.filePath(QStringLiteral("log")));
    if (!file.open(QIODevice::ReadOnly))
        return entries;
    // Blank lines, such as the empty piece after the final newline, are skipped; a line that is
    // not a JSON object yields an empty object.
    for (const QByteArray& line : file.readAll().split('\n'))
        if (!line.trimmed().isEmpty())
            entries.append(QJsonDocument::fromJson(line).object());
    return entries;
}

QList<QJsonObject> TTestServer::Requests() const
{
    QList<QJsonObject> requests;
    for (const QJsonObject& e : Entries())
        if (!e.contains(QStringLiteral("event")))
            requests.append(e);
    return requests;
}

int TTestServer::Connections() const
{
    int n = 0;
    for (const QJsonObject& e : Entries())
        n += e.value(QStringLiteral("event")).toString() == QStringLiteral("connect");
    return n;
}

QString TTestServer::Header(const QJsonObject& ARequest, const QString& AName)
{
    for (const QJsonValue& pair : ARequest.value(QStringLiteral("headers")).toArray()) {
        const QJsonArray kv = pair.toArray();
        // Each header is a [name, value] array, and the first one whose name matches wins.
        if (kv.at(0).toString().compare(AName, Qt::CaseInsensitive) == 0)
            return kv.at(1).toString();
    }
    return QString();
}

QByteArray TTestServer::Body(const QJsonObject& ARequest)
{
    return QByteArray::fromBase64(ARequest.value(QStringLiteral("body")).toString().toLatin1());
}
