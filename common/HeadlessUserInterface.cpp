/*
 * Implements the user interface without windows. Every message and exception text goes to standard
 * error through Output, and each question returns an answer at once, without asking anyone.
 * Progress and status windows come back as objects that ignore, or only store, what they are
 * given, so code that drives them needs no display.
 */
#include "common/HeadlessUserInterface.h"
#include "common/ENError.h"
#include "platform/Exceptions.h"

#include <cstdio>

namespace {
class HeadlessProgressWindow : public IProgressWindow {
public:
    void SetCaption(const QString&) override {}
    void SetMax(int) override {}
    void SetStatus(const QString&) override {}
    void SetStatusText(const QString&) override {}
    void Show() override {}
    void Hide() override {}
};
} // namespace

int HeadlessUserInterface::QuietAnswer(TMsgDlgButtons buttons)
{
    // Checks No before Cancel before OK, so Yes/No/Cancel buttons give mrNo; a set with none of
    // these three gives mrCancel.
    if (buttons & mbNo)
        return mrNo;
    if (buttons & mbCancel)
        return mrCancel;
    if (buttons & mbOK)
        return mrOk;
    return mrCancel;
}

int HeadlessUserInterface::QuietMessageBoxAnswer(unsigned flags)
{
    // Only the low four bits of flags select the button set. Yes/No gives IDNO, OK/Cancel and
    // Yes/No/Cancel give IDCANCEL, and any other set gives IDOK.
    switch (flags & 0xF) {
    case MB_YESNO:
        return IDNO;
    case MB_OKCANCEL:
    case MB_YESNOCANCEL:
        return IDCANCEL;
    default:
        return IDOK;
    }
}

void HeadlessUserInterface::Output(const QString& kind, const QString& text)
{
    std::fprintf(stderr, "%s: %s\n", kind.toUtf8().constData(), text.toUtf8().constData());
}

int HeadlessUserInterface::MessageBox(const QString& text, unsigned flags)
{
    Output(ApplicationTitle(), text);
    return QuietMessageBoxAnswer(flags);
}

int HeadlessUserInterface::MessageDlg(const QString& msg, TMsgDlgType, TMsgDlgButtons buttons)
{
    Output(ApplicationTitle(), msg);
    return QuietAnswer(buttons);
}

int HeadlessUserInterface::ShowMsgDlg(TMsgDlgType, const QString& msg, const QString& info, TMsgDlgButtons buttons)
{
    Output(ApplicationTitle(), info.isEmpty() ? msg : msg + QLatin1Char('\n') + info);
    // An empty button set is treated as a plain acknowledgement and answered with mrOk.
    return buttons ? QuietAnswer(buttons) : mrOk;
}

void HeadlessUserInterface::ShowException(const std::exception& e)
{
    // EAbort produces no output at all.
    if (dynamic_cast<const EAbort*>(&e))
        return;
    Output(ExceptionClassName(e), GetErrorMessage(e));
}

int HeadlessUserInterface::ShowErrorList(const QString&, const QString& message, const QString& exInfo, bool, bool)
{
    Output(ApplicationTitle(), exInfo.isEmpty() ? message : message + QLatin1Char('\n') + exInfo);
    // The error list is always answered with Cancel, never with Ignore, whatever canIgnore says.
    return mrCancel;
}

IStatusFormPtr HeadlessUserInterface::CreateStatusForm(int)
{
    return std::make_shared<HeadlessStatusForm>();
}

std::unique_ptr<IProgressWindow> HeadlessUserInterface::CreateProgressWindow()
{
    return std::make_unique<HeadlessProgressWindow>();
}

void HeadlessUserInterface::ProcessMessages() {}
