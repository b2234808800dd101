#pragma once
// Starts both emulators for a CORBA test: the HTTP emulator and, in front of
// it, the CORBA one (bin/corba_appserver), which forwards every call to it.
// Both stop when the object goes away.

#include "tools/testkit/AppServerProcess.h"

#include <memory>

struct CorbaAppServerOptions {
    AppServerOptions http;
    // An HTTP emulator that runs already: forward to it instead of starting one.
    QString httpUrl;
    // SSL only: the CA file, and the server's certificate and key in one PEM.
    QString sslCAFile;
    QString sslKeyFile;
    QString sslKeyPassword; // the key must be encrypted: omniORB 4.2 reads no plain key
    int startTimeoutMs = 30000;
};

class CorbaAppServer {
public:
    explicit CorbaAppServer(const CorbaAppServerOptions& options = {});
    ~CorbaAppServer();
    CorbaAppServer(const CorbaAppServer&) = delete;
    CorbaAppServer& operator=(const CorbaAppServer&) = delete;

    // The HTTP emulator this one started (none when given httpUrl).
    AppServerProcess* Http() { return FHttp.get(); }
    quint16 Port() const { return FPort; }
    // "127.0.0.1:<port>", as the "Server" setting holds it.
    QString Address() const;
    // "corbaloc:iiop:1.2@127.0.0.1:<port>/<object>"
    QString Location(const QString& object) const;
    void Stop();
    pid_t Pid() const { return FPid; }
    // A frozen server (SIGSTOP): connections are accepted, nothing answers.
    void Freeze();
    void Thaw();
    // Ends it at once (SIGKILL), as a crash would, and waits until it is gone.
    void Kill();

    // $OST_BIN_DIR/corba_appserver
    static QString ProgramPath();

private:
    std::unique_ptr<AppServerProcess> FHttp;
    pid_t FPid = -1;
    int FStdout = -1;
    quint16 FPort = 0;
};
