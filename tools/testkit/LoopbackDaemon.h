#pragma once
// A server program of the system (nginx, squid) run for a test, not as a
// service: its own folder with configuration, pid and log files, a free
// loopback port, started in the foreground and stopped when the object goes
// away (it also gets SIGKILL when the test process dies, as long as it keeps
// the user it was started as).

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <csignal>
#include <functional>
#include <sys/types.h>

class LoopbackDaemon {
public:
    ~LoopbackDaemon();
    LoopbackDaemon(const LoopbackDaemon&) = delete;
    LoopbackDaemon& operator=(const LoopbackDaemon&) = delete;

    quint16 Port() const { return FPort; }
    QString Folder() const { return FDir.path(); }
    pid_t Pid() const { return FPid; }
    // SIGTERM, and SIGKILL when the program has not ended after a few seconds.
    void Stop();
    // The program's own output (stdout and stderr), for failure messages.
    QString Output() const;

    // A loopback port that was free a moment ago.
    static quint16 FreeLoopbackPort();
    // Whether the program is installed (tests skip themselves when not).
    static bool Installed(const QString& AProgram);

protected:
    LoopbackDaemon() = default;
    // Writes the configuration for a port (AWrite), starts the program with
    // the arguments it returns and waits until the port accepts connections.
    // A port taken meanwhile by someone else is replaced by another one.
    // Throws std::runtime_error with the program's output when it fails.
    void Start(const QString& AName, const std::function<QStringList(quint16 port)>& AWrite);
    QString FilePath(const QString& AName) const { return FDir.filePath(AName); }
    // The signal Stop sends first.
    int FStopSignal = SIGTERM;

private:
    QTemporaryDir FDir;
    QString FName;
    pid_t FPid = -1;
    quint16 FPort = 0;
};
