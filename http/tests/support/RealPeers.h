#pragma once
// The fixture of the tests against the peers of a customer's network, run on
// loopback from Debian's packages (nginx, squid), typed over both back ends:
// a private CA, another CA, and helpers for the environment, frozen servers
// and squid's log.

#include "http/HttpRequest.h"
#include "BackEnds.h"
#include "TestServer.h"
#include "tools/testkit/NginxServer.h"
#include "tools/testkit/SquidProxy.h"
#include "tools/testkit/TestPki.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <arpa/inet.h>
#include <csignal>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <optional>
#include <sys/socket.h>
#include <unistd.h>

namespace peers {

// Sets environment variables for one scope and puts the old values back.
class TEnvironment {
public:
    explicit TEnvironment(std::initializer_list<const char*> ANames)
    {
        for (const char* name : ANames) {
            FSaved.push_back(
                {name, qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt});
            qunsetenv(name);
        }
    }
    ~TEnvironment()
    {
        for (const auto& [name, value] : FSaved)
            if (value)
                qputenv(name, *value);
            else
                qunsetenv(name);
    }
    static void Set(const char* AName, const QString& AValue) { qputenv(AName, AValue.toLocal8Bit()); }

private:
    std::vector<std::pair<const char*, std::optional<QByteArray>>> FSaved;
};

// Stops a process for the scope (a frozen server: its sockets stay open, the
// kernel still accepts connections, nothing answers).
class TFrozen {
public:
    explicit TFrozen(qint64 APid) : FPid(pid_t(APid)) { kill(FPid, SIGSTOP); }
    ~TFrozen() { kill(FPid, SIGCONT); }

private:
    pid_t FPid;
};

// The squid log line of a request appears when its connection ends (a
// tunnel's only then): waits for one that contains AText.
inline bool WaitForLogLine(const SquidProxy& AProxy, const QString& AText)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 20000) {
        for (const QString& line : AProxy.AccessLog())
            if (line.contains(AText))
                return true;
        QThread::msleep(20);
    }
    return false;
}

} // namespace peers

template <typename BackEnd>
class RealPeers : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        FFolder = new QTemporaryDir;
        FPki = new TestPki(MakeTestPki(FFolder->filePath(QStringLiteral("trusted"))));
        FOtherPki = new TestPki(MakeTestPki(FFolder->filePath(QStringLiteral("other")), QStringLiteral("Other CA")));
    }
    static void TearDownTestSuite()
    {
        delete FOtherPki;
        delete FPki;
        delete FFolder;
    }

    // nginx with TLS (the trusted CA's certificate for "localhost"), "/ok" answering "hello".
    NginxServer TlsNginx(const QString& AMore = QString())
    {
        return NginxServer(
            {FPki->certFile, FPki->keyFile, QStringLiteral("location = /ok { return 200 \"hello\"; }\n") + AMore});
    }
    // What a GET of AURL raises; without an error, the body of a 200 answer
    // or "status <code>" for another.
    TCaught Get(const QString& AURL)
    {
        IfxHttpResponsePtr response;
        bool ok = false;
        TCaught c = Catch(FLib, [&] { ok = FHttp->Get(AURL, QString(), response); });
        if (!c.Raised)
            c.Message =
                ok ? QString::fromUtf8(ReadAll(response)) : QStringLiteral("status %1").arg(response->GetStatusCode());
        return c;
    }
    // The message either back end raises for a failed TLS connection.
    static QString TlsMessage(const QString& ADetail)
    {
        return BackEnd::RaisesErrorStatus
                   ? QStringLiteral("TLS: ") + ADetail
                   : QStringLiteral("A security error occurred (%1)\rError code: -2147012721").arg(ADetail);
    }
    static QString TimeoutMessage(const QString& ADetail)
    {
        return BackEnd::RaisesErrorStatus
                   ? QStringLiteral("Socket Error # 10060\r\n") + ADetail
                   : QStringLiteral("The operation timed out (%1)\rError code: -2147012894").arg(ADetail);
    }

    static QTemporaryDir* FFolder;
    static TestPki* FPki;
    static TestPki* FOtherPki;
    IfxHttpLibPtr FLib = BackEnd::Make();
    IfxHttpRequestPtr FHttp = NewHttpRequest(FLib);
};

template <typename BackEnd>
QTemporaryDir* RealPeers<BackEnd>::FFolder = nullptr;
template <typename BackEnd>
TestPki* RealPeers<BackEnd>::FPki = nullptr;
template <typename BackEnd>
TestPki* RealPeers<BackEnd>::FOtherPki = nullptr;
