/*
 * Implements IUserInterface by handing each call to this folder's dialog classes, and by wrapping
 * a TProgForm in a progress-window object. The methods that return an int pass the callee's answer
 * back unchanged. Message boxes and the error list run modally inside the call; the status form
 * and progress window are handed to the caller, who drives them afterwards.
 */
#include "ui/QtUserInterface.h"
#include "ui/Dlg.h"
#include "ui/MsgDlg.h"
#include "ui/NErrorDlg.h"
#include "ui/ProgForm.h"
#include "ui/StatusForm.h"

#include <QApplication>
#include <QProgressBar>

namespace {
// Holds its TProgForm by value, so destroying the object returned by CreateProgressWindow also
// destroys the window.
class TProgressWindow : public IProgressWindow {
public:
    void SetCaption(const QString& caption) override { FForm.setWindowTitle(caption); }
    // Only the bar's maximum changes here; SetStatus then steps the bar within that maximum.
    void SetMax(int max) override { FForm.ProgressBar->setMaximum(max); }
    void SetStatus(const QString& text) override { FForm.SetStatus(text); }
    void SetStatusText(const QString& text) override { FForm.SetStatusText(text); }
    void Show() override { FForm.show(); }
    void Hide() override { FForm.hide(); }

private:
    TProgForm FForm;
};
} // namespace

int QtUserInterface::MessageBox(const QString& text, unsigned flags)
{
    return TDlg::MessageBox(text, flags);
}

int QtUserInterface::MessageDlg(const QString& msg, TMsgDlgType type, TMsgDlgButtons buttons)
{
    return TDlg::MsgBox(msg, type, buttons);
}

int QtUserInterface::ShowMsgDlg(TMsgDlgType type, const QString& msg, const QString& info, TMsgDlgButtons buttons)
{
    return TMsgDlg::ShowDlg(type, nullptr, msg, info, buttons);
}

void QtUserInterface::ShowException(const std::exception& e)
{
    TMsgDlg::ShowException(nullptr, e);
}

int QtUserInterface::ShowErrorList(const QString& responseData, const QString& message, const QString& exInfo,
                                   bool canIgnore, bool canIgnoreAll)
{
    return TNErrorDlg::ShowDlg(responseData, message, exInfo, canIgnore, canIgnoreAll);
}

IStatusFormPtr QtUserInterface::CreateStatusForm(int flags)
{
    // The :: qualifier reaches the free factory in StatusForm.cpp instead of calling this member
    // again.
    return ::CreateStatusForm(flags);
}

std::unique_ptr<IProgressWindow> QtUserInterface::CreateProgressWindow()
{
    return std::make_unique<TProgressWindow>();
}

void QtUserInterface::ProcessMessages()
{
    // Runs the pending events once and returns; it does not wait for new ones.
    QApplication::processEvents();
}
