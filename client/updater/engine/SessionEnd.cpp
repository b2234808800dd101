/*
 * Holds the session-end state in process-wide atomics: two request flags that the query functions
 * read, and a count of live TSessionEndDeferral objects that SessionEndDeferred reports as above
 * zero.
 */
#include "client/updater/engine/SessionEnd.h"

#include "platform/Exceptions.h"

#include <atomic>

namespace {

std::atomic<bool> Requested{false};
std::atomic<bool> ProgramEnd{false};
std::atomic<int> Deferrals{0};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

} // namespace

void RequestSessionEnd() noexcept
{
    Requested.store(true);
}

void RequestProgramEnd() noexcept
{
    ProgramEnd.store(true);
}

bool SessionEndRequested() noexcept
{
    return Requested.load() || ProgramEnd.load();
}

bool SessionEndSignalled() noexcept
{
    return Requested.load();
}

bool ProgramEndRequested() noexcept
{
    return ProgramEnd.load();
}

void CheckSessionEnd()
{
    if (SessionEndRequested())
        Abort();
}

void ResetSessionEnd() noexcept
{
    // Clears both flags but leaves the deferral count, which only the constructor and destructor
    // change.
    Requested.store(false);
    ProgramEnd.store(false);
}

TSessionEndDeferral::TSessionEndDeferral() noexcept
{
    Deferrals.fetch_add(1);
}

TSessionEndDeferral::~TSessionEndDeferral()
{
    Deferrals.fetch_sub(1);
}

bool SessionEndDeferred() noexcept
{
    return Deferrals.load() > 0;
}
