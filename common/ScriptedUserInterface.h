#pragma once
// A user interface for tests: records everything shown and answers from a
// script. Unscripted questions get the headless answer.

#include "common/HeadlessUserInterface.h"

#include <QStringList>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

struct TShownDialog {
    QString Kind;  // "MessageBox", "MessageDlg", "MsgDlg", "Exception", "ErrorList"
    QString Text;  // message
    QString Info;  // details, or the exception's class name
    int Type = -1; // dialog type or message box flags
    unsigned Buttons = 0;
    int Answer = 0;
};

class ScriptedUserInterface : public HeadlessUserInterface {
public:
    // Answers are taken in order by every dialog that returns a result.
    void Answer(int modalResult);
    // Or decided by a function (tried before the queue when set).
    std::function<int(const TShownDialog&)> Decide;

    std::vector<TShownDialog> Shown() const;
    QStringList Texts() const;
    void Clear();

    // Status windows created so far, in order.
    std::vector<std::shared_ptr<HeadlessStatusForm>> StatusForms() const;
    // Result of ShowModal for status windows created from now on.
    int StatusShowModalResult = 1;
    QStringList ProgressTexts() const;
    // Every text the progress windows showed, with those within a step.
    QStringList ProgressShown() const;
    // How often a long operation let the windows catch up (KeepAlive).
    int KeepAlives() const;

    int MessageBox(const QString& text, unsigned flags) override;
    int MessageDlg(const QString& msg, TMsgDlgType type, TMsgDlgButtons buttons) override;
    int ShowMsgDlg(TMsgDlgType type, const QString& msg, const QString& info, TMsgDlgButtons buttons) override;
    void ShowException(const std::exception& e) override;
    int ShowErrorList(const QString& responseData, const QString& message, const QString& exInfo, bool canIgnore,
                      bool canIgnoreAll) override;
    IStatusFormPtr CreateStatusForm(int flags) override;
    std::unique_ptr<IProgressWindow> CreateProgressWindow() override;
    void KeepAlive() override;

private:
    int Record(TShownDialog d, int quietAnswer);

    mutable std::mutex FMutex;
    std::deque<int> FAnswers;
    std::vector<TShownDialog> FShown;
    std::vector<std::shared_ptr<HeadlessStatusForm>> FStatusForms;
    QStringList FProgressTexts;
    QStringList FProgressShown;
    int FKeepAlives = 0;
    friend class ScriptedProgressWindow;
};
