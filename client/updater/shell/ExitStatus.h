#pragma once
// The updater's exit status in update mode and in silent runs: 0 when the
// installation is up to date, otherwise the kind of the failure, so that a
// login script or a scheduler can tell what went wrong.
#include <QString>
#include <exception>

enum TExitStatus : int {
    esSuccess = 0,
    esConfiguration = 1, // configuration file missing, a switch or a setting with a wrong value
    esConnection = 2,    // the connection step failed, or the server stopped answering during the update
    esServerError = 3,   // the server answered with an error or with a reply that cannot be used
    esFileOperation = 4, // a file or folder of the installation or the share could not be read or changed
    esCancelled = 5,     // the session ended, or the requesting process did not end in time
};

// The kind of failure an error of the update stands for; an error of no
// known kind comes from a reply that could not be used: a server error.
TExitStatus ExitStatusOf(const std::exception& E);
// One line per status, "  0  success: ...", as the usage text lists them.
QString ExitStatusLines();
