#pragma once
// A case of a test program that runs as that program's own child process,
// for what only a whole program shows (how it ends). The child case skips
// itself in every other run.

#include <QString>

// True in the child started by RunChildCase for AName.
bool IsChildCase(const char* AName);

struct TChildRun {
    bool Ended = false; // within the time given
    int ExitCode = -1;
    QString Output; // stdout and stderr
};

// Runs the case ATest ("Suite.Case") of this program as a child that
// IsChildCase(AName) recognises; a child still running after ATimeoutMs is
// killed.
TChildRun RunChildCase(const QString& ATest, const char* AName, int ATimeoutMs);
