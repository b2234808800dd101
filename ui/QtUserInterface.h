#pragma once
// IUserInterface with the real windows of this folder. The program installs
// it with SetUserInterface once a QApplication exists.

#include "common/UserInterface.h"

class QtUserInterface : public IUserInterface {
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
};
