#pragma once
// The end of the user's session (SIGTERM, SIGHUP). The signal handler asks
// for it; the update honours it at its next safe point: files that are still
// arriving are given up (the transaction rolls back), a commit or a recovery
// that has begun runs to its end first.

// Async-signal-safe: only sets a flag.
void RequestSessionEnd() noexcept;
// The program ends the same way when the server has dropped its session and
// nobody can log in again; only the signal writes the session's log lines.
void RequestProgramEnd() noexcept;
// Either of the two.
bool SessionEndRequested() noexcept;
// The signal only.
bool SessionEndSignalled() noexcept;
// RequestProgramEnd only (the server dropped the session).
bool ProgramEndRequested() noexcept;
// Raises the silent EAbort when the session is ending.
void CheckSessionEnd();
// Forgets a request (tests).
void ResetSessionEnd() noexcept;

// While one lives, the process is not ended from outside the main thread:
// the commit or recovery it guards finishes first.
class TSessionEndDeferral {
public:
    TSessionEndDeferral() noexcept;
    ~TSessionEndDeferral();
    TSessionEndDeferral(const TSessionEndDeferral&) = delete;
    TSessionEndDeferral& operator=(const TSessionEndDeferral&) = delete;
};
bool SessionEndDeferred() noexcept;
