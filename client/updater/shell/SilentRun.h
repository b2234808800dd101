#pragma once
// Silent runs: "/SILENT", or no screen to show a window on. No window opens
// and nobody is asked: every message goes to the log and to standard error,
// every question takes the answer that changes nothing (no retry, no
// ignore), and the exit status tells the outcome.
#include "common/HeadlessUserInterface.h"

#include <QString>

enum class TSilentReason { None, Switch, NoScreen };

void SetSilentRun(TSilentReason AReason);
TSilentReason SilentReason();
inline bool SilentRun()
{
    return SilentReason() != TSilentReason::None;
}

// Said once when a run has no screen.
inline const QString NoScreenText = QStringLiteral("No display: the updater runs without a screen, as with /SILENT");

// The text on standard error, each line break one "\n".
void PrintToStderr(const QString& AText);
// Logs the text and shows it in a message box; silently the box is the log
// line and standard error, so the text is written once.
void ShowLoggedMessage(const QString& AText, unsigned AFlags);

// Installs the silent user interface and takes the server's error handlers
// that would ask (reconnect, ignore, log in again): their errors end the
// run with their own text.
void InstallSilentRun();

// A message of a silent run: its log line and its lines on standard error.
void Report(const QString& AText);

// The headless answers; the texts alone go to the log and standard error.
class TSilentUserInterface : public HeadlessUserInterface {
public:
    void ProcessMessages() override;

protected:
    void Output(const QString& kind, const QString& text) override;
};
