/*
 * Runs the CORBA emulator program from the binary directory, pointed at an HTTP emulator that it
 * starts itself unless a URL is given. It learns the program's port from the PORT line, as
 * AppServerProcess does. Freeze, Thaw and Kill drive the program with signals, and Stop ends the
 * program before dropping the HTTP emulator.
 */
#include "tools/testkit/CorbaAppServer.h"

#include "tools/testkit/ChildProcess.h"
#include "tools/testkit/TestEnvironment.h"

#include <QDir>

#include <csignal>
#include <stdexcept>
#include <unistd.h>

using namespace testkit;

QString CorbaAppServer::ProgramPath()
{
    return QDir(BinDir()).filePath(QStringLiteral("corba_appserver"));
}

CorbaAppServer::CorbaAppServer(const CorbaAppServerOptions& options)
{
    QString url = options.httpUrl;
    if (url.isEmpty()) {
        // The HTTP emulator has to run first because its URL goes on the CORBA command line.
        FHttp = std::make_unique<AppServerProcess>(options.http);
        url = FHttp->Url();
    }
    QStringList arguments{ProgramPath(), QStringLiteral("--http"), url, QStringLiteral("--exit-with-parent")};
    if (!options.sslKeyFile.isEmpty())
        arguments << QStringLiteral("--ssl") << QStringLiteral("--ca") << options.sslCAFile << QStringLiteral("--key")
                  << options.sslKeyFile << QStringLiteral("--key-password") << options.sslKeyPassword;
    FPid = Spawn(arguments, FStdout);
    QByteArray line;
    FPort = ReadPortLine(FStdout, options.startTimeoutMs, line);
    if (FPort == 0) {
        Stop();
        throw std::runtime_error("CORBA emulator did not start (first line: \"" + line.toStdString() + "\")");
    }
}

CorbaAppServer::~CorbaAppServer()
{
    Stop();
}

QString CorbaAppServer::Address() const
{
    return QStringLiteral("127.0.0.1:%1").arg(FPort);
}

QString CorbaAppServer::Location(const QString& object) const
{
    return QStringLiteral("corbaloc:iiop:1.2@") + Address() + QLatin1Char('/') + object;
}

void CorbaAppServer::Freeze()
{
    if (FPid > 0)
        kill(FPid, SIGSTOP);
}

void CorbaAppServer::Thaw()
{
    if (FPid > 0)
        kill(FPid, SIGCONT);
}

void CorbaAppServer::Kill()
{
    if (FPid > 0) {
        kill(FPid, SIGKILL);
        WaitFor(FPid, 10000);
        FPid = -1;
    }
}

void CorbaAppServer::Stop()
{
    if (FPid > 0) {
        // SIGCONT comes first because a frozen server would otherwise leave SIGTERM pending until
        // the ten-second timeout.
        kill(FPid, SIGCONT);
        kill(FPid, SIGTERM);
        if (WaitFor(FPid, 10000) == -2) {
            kill(FPid, SIGKILL);
            WaitFor(FPid, 10000);
        }
        FPid = -1;
    }
    if (FStdout >= 0) {
        close(FStdout);
        FStdout = -1;
    }
    // The HTTP emulator is released only after the CORBA program that forwards to it has ended.
    FHttp.reset();
}
