/*
 * Runs a body and turns anything it throws into a log entry and an error box, except EAbort, which
 * passes silently; a non-standard exception becomes a generic Exception first.
 */
#include "common/CatchAtEdge.h"

#include "common/Log.h"
#include "common/UserInterface.h"
#include "platform/Exceptions.h"

namespace {

void Report(const std::exception& e) noexcept
{
    if (dynamic_cast<const EAbort*>(&e))
        return;
    try {
        LogException(e);
        UI().ShowException(e);
    } catch (...) {
        // The box itself failed; nothing is left to tell.
    }
}

} // namespace

void CatchAtEdge(const std::function<void()>& ABody) noexcept
{
    try {
        ABody();
    } catch (const std::exception& e) {
        Report(e);
    } catch (...) {
        try {
            Report(Exception(QStringLiteral("Unknown exception")));
        } catch (...) {
        }
    }
}
