#pragma once
// The process helpers the emulator starters share.

#include <QByteArray>
#include <QStringList>
#include <sys/types.h>

namespace testkit {

// Spawns the argument vector with stdout on a pipe; returns the pid and the
// read end. Throws std::runtime_error when it cannot start.
pid_t Spawn(const QStringList& arguments, int& readEnd);
// Reads until done says the data is complete, end of file or the deadline.
QByteArray ReadUntil(int fd, int timeoutMs, bool (*done)(const QByteArray&));
// Waits for the child to end; its exit status, or -2 when it still runs.
int WaitFor(pid_t pid, int timeoutMs);

} // namespace testkit
