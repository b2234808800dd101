/*
 * Maps an update error to the exit status a script sees, and supplies the status table for the
 * usage text. ExitStatusOf tests the error's type in a fixed order. Only an ENError carries a
 * code, and that code decides between a connection failure and a server error.
 */
#include "client/updater/shell/ExitStatus.h"

#include "client/updater/engine/EngineErrors.h"
#include "common/ENError.h"
#include "http/HttpErrors.h"
#include "platform/Exceptions.h"

#include <cstdint>

namespace {

// E_ABORT marks a lost connection; the HTTP layer reports what failed on the
// way to the server (WinHTTP errors, TLS, a refusing proxy) as HRESULTs of
// the Win32 and HTTP facilities.
bool IsConnectionCode(int32_t ACode)
{
    // The code is taken as unsigned so the mask keeps the top half. For example, 0x80190194 gives
    // 0x80190000, a connection failure. A code whose top half matches neither facility and which
    // is not E_ABORT_CODE counts as a server error.
    const uint32_t facility = uint32_t(ACode) & 0xFFFF0000u;
    return ACode == E_ABORT_CODE || facility == 0x80070000u || facility == 0x80190000u;
}

} // namespace

TExitStatus ExitStatusOf(const std::exception& E)
{
    // The first matching test decides, so cancellation wins over every other kind.
    if (dynamic_cast<const EAbort*>(&E))
        return esCancelled;
    if (dynamic_cast<const EUpdateFileError*>(&E) || dynamic_cast<const EOSError*>(&E) ||
        dynamic_cast<const EFOpenError*>(&E) || dynamic_cast<const EInOutError*>(&E))
        return esFileOperation;
    if (dynamic_cast<const EHttpError*>(&E) || dynamic_cast<const EWinHttpError*>(&E))
        return esConnection;
    if (auto* n = dynamic_cast<const ENError*>(&E))
        return IsConnectionCode(n->Code()) ? esConnection : esServerError;
    return esServerError;
}

QString ExitStatusLines()
{
    return QStringLiteral(
        "  0  success: the installation is up to date\n"
        "  1  configuration: the configuration file is missing, or a switch or setting has a wrong value\n"
        "  2  connection: no connection to the server (address, TLS, proxy, refusal) or it stopped answering\n"
        "  3  server error: the server answered with an error or with a reply that cannot be used\n"
        "  4  file operation: a file or folder of the installation or the share cannot be read or changed\n"
        "  5  cancelled: the session ended (SIGTERM, SIGHUP) or the requesting process did not end\n");
}
