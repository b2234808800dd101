#pragma once
// Starts the application server emulator (tools/appserver/appserver.py) for a
// test on a free loopback port and stops it again when the object goes away.

#include <QString>
#include <QStringList>
#include <sys/types.h>

struct AppServerOptions {
    QString root;     // --root: reference client folder (CLIENTUPDATE)
    QString users;    // --users: users file
    QString scenario; // --scenario: errors, faults and settings
    QString data;     // --data: datasets for DATASETFETCH
    QStringList extraArguments;
    int startTimeoutMs = 30000;
};

class AppServerProcess {
public:
    // Starts the emulator and waits for its "PORT <n>" line; throws
    // std::runtime_error when it does not come up.
    explicit AppServerProcess(const AppServerOptions& options = {});
    // SIGTERM, and SIGKILL when the emulator has not ended after a few seconds.
    ~AppServerProcess();
    AppServerProcess(const AppServerProcess&) = delete;
    AppServerProcess& operator=(const AppServerProcess&) = delete;

    quint16 Port() const { return FPort; }
    QString Url() const; // "http://127.0.0.1:<port>/"
    pid_t Pid() const { return FPid; }
    bool IsRunning() const;
    // Stops the emulator now; returns its exit status (-1 when it had to be killed).
    int Stop();

    // $OST_SOURCE_DIR/tools/appserver/<name>
    static QString ScriptPath(const QString& name = QStringLiteral("appserver.py"));
    // The Python interpreter the build found.
    static QString Python();
    // The "ver3:" password digest a users file holds, computed by the emulator.
    static QString PasswordDigest(const QString& password);
    // Runs a script of tools/appserver with arguments and returns its standard
    // output; throws std::runtime_error when it fails.
    static QByteArray RunScript(const QString& name, const QStringList& arguments);

private:
    pid_t FPid = -1;
    int FStdout = -1;
    quint16 FPort = 0;
    int FExitStatus = -1;
};
