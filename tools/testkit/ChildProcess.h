#pragma once
// The process helpers the emulator starters share.

#include <QByteArray>
#include <QtGlobal>
#include <QStringList>
#include <sys/types.h>

namespace testkit {

// Spawns the argument vector with stdout on a pipe; returns the pid and the
// read end. Throws std::runtime_error when it cannot start.
pid_t Spawn(const QStringList& arguments, int& readEnd);
// Reads until done says the data is complete, end of file or the deadline.
QByteArray ReadUntil(int fd, int timeoutMs, bool (*done)(const QByteArray&));
// Reads the "PORT n" line a starting server prints first; 0 when it did not
// come in time, with what was read in firstLine.
quint16 ReadPortLine(int fd, int timeoutMs, QByteArray& firstLine);
// Waits for the child to end; its exit status, or -2 when it still runs.
int WaitFor(pid_t pid, int timeoutMs);
// Runs a program to its end and returns its standard output; throws
// std::runtime_error when it fails.
QByteArray RunProgram(const QStringList& arguments);

} // namespace testkit
