#pragma once
// Errors of the engines reach the log before they are raised.

#include "common/ENError.h"

#include <QString>

// A file or folder of the installation or the share could not be read or
// changed; logged as the ENError it is.
class EUpdateFileError : public ENError {
public:
    using ENError::ENError;
};

// Logs "ENError: <text>" and raises EUpdateFileError with the text.
[[noreturn]] void RaiseLoggedError(const QString& AText);
// The same with the system's reason for the error number AError: the
// message and Msg are "<text> (<reason>)", Params the reason.
[[noreturn]] void RaiseLoggedError(const QString& AText, int AError);
// The system's text for an error number ("No space left on device").
QString SystemErrorText(int AError);
