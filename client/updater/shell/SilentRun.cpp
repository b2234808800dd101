#include "client/updater/shell/SilentRun.h"

#include "common/ENError.h"
#include "common/Log.h"
#include "server_client/NServerErrorHandlers.h"

#include <QCoreApplication>
#include <cstdio>

namespace {

TSilentReason Reason = TSilentReason::None;

} // namespace

void Report(const QString& AText)
{
    WriteLog(AText);
    PrintToStderr(AText);
}

void SetSilentRun(TSilentReason AReason)
{
    Reason = AReason;
}

TSilentReason SilentReason()
{
    return Reason;
}

void PrintToStderr(const QString& AText)
{
    QString text = AText;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"))
        .replace(QLatin1String("\n\r"), QLatin1String("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'));
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
    std::fflush(stderr);
}

void ShowLoggedMessage(const QString& AText, unsigned AFlags)
{
    if (!SilentRun())
        WriteLog(AText);
    UI().MessageBox(AText, AFlags);
}

void InstallSilentRun()
{
    SetUserInterface(std::make_shared<TSilentUserInterface>());
    // Answered "no", these would end the operation silently and lose the
    // reason; unhandled, the error itself ends the run.
    TNServerErrorHandlers::UnregisterHandler(int64_t(E_ABORT_CODE));
    TNServerErrorHandlers::UnregisterHandler(8);
    TNServerErrorHandlers::SetDefaultHandler(nullptr);
}

void TSilentUserInterface::Output(const QString&, const QString& text)
{
    Report(text);
}

void TSilentUserInterface::ProcessMessages()
{
    // Posted job results and the end of the session still arrive.
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}
