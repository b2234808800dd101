#pragma once
// Waiting for another process by id, and starting programs without a shell.

#include <QString>
#include <QStringList>
#include <sys/types.h>

// A process opened to wait for its end (a pidfd).
class TProcessHandle {
public:
    // Invalid when the process has already ended or the id is not valid.
    explicit TProcessHandle(qint64 pid);
    ~TProcessHandle();
    TProcessHandle(const TProcessHandle&) = delete;
    TProcessHandle& operator=(const TProcessHandle&) = delete;

    bool IsValid() const { return FFd >= 0; }
    // True when the process ended within the time.
    bool WaitForExit(int timeoutMs);

private:
    int FFd = -1;
};

// Starts program with these arguments (an argument vector: no shell ever
// interprets them) in its own session, detached from this process. Returns
// the new process id, or -1 with errno set.
pid_t SpawnDetached(const QString& program, const QStringList& arguments, const QString& workingFolder = QString());
