/*
 * Implements the interface for tests by recording every dialog, exception, status window and
 * progress text in mutex-guarded lists that the test reads back through copies. Each answering
 * dialog goes through Record. It asks the Decide function if one is set, or takes the next queued
 * answer. Otherwise it uses the headless answer for those buttons or flags. Progress windows write
 * into their owner's lists.
 */
#include "common/ScriptedUserInterface.h"
#include "common/ENError.h"
#include "platform/Exceptions.h"

// Holds only a pointer to its owner, so it must not be used after the owner is destroyed.
class ScriptedProgressWindow : public IProgressWindow {
public:
    explicit ScriptedProgressWindow(ScriptedUserInterface* owner) : FOwner(owner) {}
    void SetCaption(const QString&) override {}
    void SetMax(int) override {}
    void SetStatus(const QString& text) override
    {
        std::lock_guard lock(FOwner->FMutex);
        // A step goes to both lists; text within a step goes only to FProgressShown.
        FOwner->FProgressTexts << text;
        FOwner->FProgressShown << text;
    }
    void SetStatusText(const QString& text) override
    {
        std::lock_guard lock(FOwner->FMutex);
        FOwner->FProgressShown << text;
    }
    void Show() override {}
    void Hide() override {}

private:
    ScriptedUserInterface* FOwner;
};

void ScriptedUserInterface::Answer(int modalResult)
{
    std::lock_guard lock(FMutex);
    FAnswers.push_back(modalResult);
}

std::vector<TShownDialog> ScriptedUserInterface::Shown() const
{
    std::lock_guard lock(FMutex);
    return FShown;
}

QStringList ScriptedUserInterface::Texts() const
{
    std::lock_guard lock(FMutex);
    QStringList texts;
    for (const auto& d : FShown)
        texts << d.Text;
    return texts;
}

void ScriptedUserInterface::Clear()
{
    std::lock_guard lock(FMutex);
    // The KeepAlive count is not reset here.
    FShown.clear();
    FAnswers.clear();
    FStatusForms.clear();
    FProgressTexts.clear();
    FProgressShown.clear();
}

std::vector<std::shared_ptr<HeadlessStatusForm>> ScriptedUserInterface::StatusForms() const
{
    std::lock_guard lock(FMutex);
    return FStatusForms;
}

int ScriptedUserInterface::KeepAlives() const
{
    std::lock_guard lock(FMutex);
    return FKeepAlives;
}

void ScriptedUserInterface::KeepAlive()
{
    {
        std::lock_guard lock(FMutex);
        ++FKeepAlives;
    }
    // The lock is released before the headless behavior runs.
    HeadlessUserInterface::KeepAlive();
}

QStringList ScriptedUserInterface::ProgressTexts() const
{
    std::lock_guard lock(FMutex);
    return FProgressTexts;
}

QStringList ScriptedUserInterface::ProgressShown() const
{
    std::lock_guard lock(FMutex);
    return FProgressShown;
}

int ScriptedUserInterface::Record(TShownDialog d, int quietAnswer)
{
    std::unique_lock lock(FMutex);
    int answer = quietAnswer;
    // Decide takes precedence and leaves the answer queue untouched. It is copied and called with
    // the lock released, so it may call back into this object, for example Shown(), without
    // blocking on the non-recursive mutex.
    if (Decide) {
        auto decide = Decide;
        lock.unlock();
        answer = decide(d);
        lock.lock();
    } else if (!FAnswers.empty()) {
        answer = FAnswers.front();
        FAnswers.pop_front();
    }
    // The dialog is recorded after it is answered, so Shown() lists it with the answer it
    // returned.
    d.Answer = answer;
    FShown.push_back(d);
    return answer;
}

int ScriptedUserInterface::MessageBox(const QString& text, unsigned flags)
{
    return Record({QStringLiteral("MessageBox"), text, {}, int(flags), 0, 0}, QuietMessageBoxAnswer(flags));
}

int ScriptedUserInterface::MessageDlg(const QString& msg, TMsgDlgType type, TMsgDlgButtons buttons)
{
    return Record({QStringLiteral("MessageDlg"), msg, {}, int(type), buttons, 0}, QuietAnswer(buttons));
}

int ScriptedUserInterface::ShowMsgDlg(TMsgDlgType type, const QString& msg, const QString& info, TMsgDlgButtons buttons)
{
    // With no buttons given, the answer is mrOk.
    return Record({QStringLiteral("MsgDlg"), msg, info, int(type), buttons, 0}, buttons ? QuietAnswer(buttons) : mrOk);
}

void ScriptedUserInterface::ShowException(const std::exception& e)
{
    // EAbort is a silent abort, so it is not recorded.
    if (dynamic_cast<const EAbort*>(&e))
        return;
    std::lock_guard lock(FMutex);
    // Exceptions take no answer, so the queue is not consumed.
    FShown.push_back({QStringLiteral("Exception"), GetErrorMessage(e), ExceptionClassName(e), -1, 0, mrOk});
}

int ScriptedUserInterface::ShowErrorList(const QString& responseData, const QString& message, const QString& exInfo,
                                         bool canIgnore, bool canIgnoreAll)
{
    Q_UNUSED(responseData);
    // The recorded buttons show what the dialog would offer: Yes and Cancel, plus Yes to All when
    // allowed, or OK alone.
    unsigned buttons = canIgnore ? (mbYes | mbCancel | (canIgnoreAll ? mbYesToAll : 0u)) : mbOK;
    return Record({QStringLiteral("ErrorList"), message, exInfo, -1, buttons, 0}, mrCancel);
}

IStatusFormPtr ScriptedUserInterface::CreateStatusForm(int)
{
    auto form = std::make_shared<HeadlessStatusForm>();
    std::lock_guard lock(FMutex);
    // The form keeps the result set at its creation, so a later change of StatusShowModalResult
    // affects only forms created after it.
    form->FShowModalResult = StatusShowModalResult;
    FStatusForms.push_back(form);
    return form;
}

std::unique_ptr<IProgressWindow> ScriptedUserInterface::CreateProgressWindow()
{
    return std::make_unique<ScriptedProgressWindow>(this);
}
