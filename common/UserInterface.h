#pragma once
// Every question, message box and progress window reaches the user through
// IUserInterface. The ui library installs the real Qt windows; tests install
// ScriptedUserInterface; without either, a headless implementation answers.
//
// All calls are made on the main (user-interface) thread.

#include "common/Dialogs.h"
#include "common/Notifier.h"

#include <QElapsedTimer>
#include <QString>
#include <exception>
#include <memory>

// The status window of a long server operation, driven by the job runner.
class IStatusForm {
public:
    virtual ~IStatusForm() = default;
    virtual QString GetCaption() = 0;
    virtual void SetCaption(const QString& value) = 0;
    virtual QString GetInfo() = 0;
    virtual void SetInfo(const QString& value) = 0;
    virtual bool GetProgressMode() = 0;
    virtual void SetProgressMode(bool value) = 0;
    virtual int GetMax() = 0;
    virtual void SetMax(int value) = 0;
    virtual int GetPosition() = 0;
    virtual void SetPosition(int value) = 0;
    virtual int ShowModal() = 0;
    virtual void Show() = 0;
    virtual void Hide() = 0;
    virtual void Close() = 0;
    virtual void setModal() = 0;
    virtual void unsetModal() = 0;
};
using IStatusFormPtr = std::shared_ptr<IStatusForm>;

// Flags of CreateStatusForm.
enum TStatusFormFlags : int { sfCancelButton = 1, sfBackgroundButton = 2 };

// The small always-on-top progress window of the controller and the engines.
class IProgressWindow {
public:
    virtual ~IProgressWindow() = default;
    virtual void SetCaption(const QString& caption) = 0;
    virtual void SetMax(int max) = 0;
    // Steps the bar (starting over past the maximum), shows the text and
    // processes pending events.
    virtual void SetStatus(const QString& text) = 0;
    // Shows the text without stepping the bar (progress within one step);
    // no events run here: the caller lets them run (KeepAlive).
    virtual void SetStatusText(const QString& text) = 0;
    virtual void Show() = 0;
    virtual void Hide() = 0;
};

class IUserInterface : public INotifier {
public:
    virtual ~IUserInterface() = default;

    // The system message box: application title as caption, MB_* flags.
    virtual int MessageBox(const QString& text, unsigned flags) = 0;
    // The platform's standard message dialog (TDlg.MsgBox); buttons already resolved.
    virtual int MessageDlg(const QString& msg, TMsgDlgType type, TMsgDlgButtons buttons) = 0;
    // The program's own message dialog (TMsgDlg.ShowDlg).
    virtual int ShowMsgDlg(TMsgDlgType type, const QString& msg, const QString& info, TMsgDlgButtons buttons) = 0;
    // The error dialog for an exception (TMsgDlg.ShowException).
    virtual void ShowException(const std::exception& e) = 0;
    // The error list dialog (TNErrorDlg); returns 6, 14 or 2.
    virtual int ShowErrorList(const QString& responseData, const QString& message, const QString& exInfo,
                              bool canIgnore, bool canIgnoreAll) = 0;
    virtual IStatusFormPtr CreateStatusForm(int flags) = 0;
    virtual std::unique_ptr<IProgressWindow> CreateProgressWindow() = 0;
    // Lets pending window events run while the caller keeps the thread busy.
    virtual void ProcessMessages() = 0;

    // INotifier: ProcessMessages, at most every KeepAliveMs (a step after a
    // quieter stretch at once); the warnings in a warning dialog, then the
    // hints in an information dialog, each with an OK button (entries
    // numbered when there are several, each ending in CR LF).
    void KeepAlive() override;
    void ServerMessages(const QStringList& AWarnings, const QStringList& AHints) override;
    static constexpr int KeepAliveMs = 20;

private:
    QElapsedTimer FEventsRun;
};

// The installed implementation (the headless one until something is installed).
IUserInterface& UI();
// Installs an implementation; an empty pointer restores the headless one.
void SetUserInterface(std::shared_ptr<IUserInterface> ui);

// The application title used as the caption of message boxes.
QString ApplicationTitle();
void SetApplicationTitle(const QString& title);
