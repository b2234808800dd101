#pragma once
// Answers without windows: messages go to standard error, questions get the
// answer that changes nothing (No / Cancel), so an unattended run never loops.

#include "common/UserInterface.h"

class HeadlessUserInterface : public IUserInterface {
public:
    int MessageBox(const QString& text, unsigned flags) override;
    int MessageDlg(const QString& msg, TMsgDlgType type, TMsgDlgButtons buttons) override;
    int ShowMsgDlg(TMsgDlgType type, const QString& msg, const QString& info, TMsgDlgButtons buttons) override;
    void ShowException(const std::exception& e) override;
    int ShowErrorList(const QString& responseData, const QString& message, const QString& exInfo, bool canIgnore,
                      bool canIgnoreAll) override;
    IStatusFormPtr CreateStatusForm(int flags) override;
    std::unique_ptr<IProgressWindow> CreateProgressWindow() override;
    void ProcessMessages() override;

    // The answer given to a dialog with these buttons when nobody is asked.
    static int QuietAnswer(TMsgDlgButtons buttons);
    static int QuietMessageBoxAnswer(unsigned flags);

protected:
    // Where every message goes: "<kind>: <text>" on standard error; kind is
    // the application title, or the class name of an exception.
    virtual void Output(const QString& kind, const QString& text);
};

// A status window that only keeps its values.
class HeadlessStatusForm : public IStatusForm {
public:
    QString GetCaption() override { return FCaption; }
    void SetCaption(const QString& value) override { FCaption = value; }
    QString GetInfo() override { return FInfo; }
    void SetInfo(const QString& value) override { FInfo = value; }
    bool GetProgressMode() override { return FProgressMode; }
    void SetProgressMode(bool value) override { FProgressMode = value; }
    int GetMax() override { return FMax; }
    void SetMax(int value) override { FMax = value; }
    int GetPosition() override { return FPosition; }
    void SetPosition(int value) override { FPosition = value; }
    int ShowModal() override { return FShowModalResult; }
    void Show() override { FVisible = true; }
    void Hide() override { FVisible = false; }
    void Close() override { FVisible = false; }
    void setModal() override { FVisible = true; }
    void unsetModal() override { Close(); }

    QString FCaption = QStringLiteral("Выполнение...");
    QString FInfo;
    bool FProgressMode = true;
    int FMax = 100;
    int FPosition = 0;
    bool FVisible = false;
    int FShowModalResult = 1;
};
