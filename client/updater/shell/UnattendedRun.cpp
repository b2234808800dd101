/*
 * Records each dialog of an unattended run as one line in the file the environment variable names,
 * and answers it with OK so nothing waits for a user. SettingsWindowShown records the settings
 * window and closes it once the event loop runs. Every dialog method of TUnattendedUserInterface
 * goes through AppendUnattendedRecord, which writes nothing when the variable is empty.
 */
#include "client/updater/shell/UnattendedRun.h"

#include "common/CatchAtEdge.h"
#include "platform/Exceptions.h"
#include "server_client/NServerError.h"

#include <QFile>
#include <QTimer>
#include <QWidget>

QString UnattendedRecordFile()
{
    return qEnvironmentVariable("OST_UPDATER_UNATTENDED");
}

void AppendUnattendedRecord(const QString& ALine)
{
    const QString name = UnattendedRecordFile();
    // An unset or empty variable means an attended run, so nothing is written.
    if (name.isEmpty())
        return;
    QFile file(name);
    // Append mode keeps the lines of earlier dialogs; a file that cannot be opened is skipped
    // without an error.
    if (file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        QString line = ALine;
        // Line breaks are escaped so that each record stays on one line: a text "a", newline, "b"
        // is written as the characters a, backslash, n, b.
        line.replace(QLatin1Char('\r'), QLatin1String("\\r")).replace(QLatin1Char('\n'), QLatin1String("\\n"));
        file.write((line + QLatin1Char('\n')).toUtf8());
    }
}

int TUnattendedUserInterface::MessageBox(const QString& text, unsigned flags)
{
    // The flags are written in hex, so flags 0x24 give "MESSAGEBOX 24 <text>".
    AppendUnattendedRecord(QStringLiteral("MESSAGEBOX %1 %2").arg(flags, 0, 16).arg(text));
    return IDOK;
}

int TUnattendedUserInterface::MessageDlg(const QString& msg, TMsgDlgType, TMsgDlgButtons)
{
    AppendUnattendedRecord(QStringLiteral("MESSAGEDLG ") + msg);
    return mrOk;
}

int TUnattendedUserInterface::ShowMsgDlg(TMsgDlgType, const QString& msg, const QString&, TMsgDlgButtons)
{
    AppendUnattendedRecord(QStringLiteral("MSGDLG ") + msg);
    return mrOk;
}

void TUnattendedUserInterface::ShowException(const std::exception& e)
{
    AppendUnattendedRecord(QStringLiteral("EXCEPTION ") + GetErrorMessage(e));
}

int TUnattendedUserInterface::ShowErrorList(const QString&, const QString& message, const QString&, bool, bool)
{
    AppendUnattendedRecord(QStringLiteral("ERRORLIST ") + message);
    return mrOk;
}

void SettingsWindowShown(QWidget* AWindow)
{
    if (UnattendedRecordFile().isEmpty())
        return;
    AppendUnattendedRecord(QStringLiteral("SETTINGS WINDOW"));
    // The close is queued with a zero timer, so it runs after the window is shown and the caller
    // returns; with AWindow as the timer's context, the close is dropped if the window is
    // destroyed first.
    QTimer::singleShot(0, AWindow, [AWindow] { CatchAtEdge([&] { AWindow->close(); }); });
}
