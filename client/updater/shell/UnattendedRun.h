#pragma once
// Unattended runs (tests, the demo without a display): with the environment
// variable OST_UPDATER_UNATTENDED naming a file, every message box and the
// settings window are written to that file instead of waiting for a user;
// boxes are answered with OK and the settings window closes at once.
#include "ui/QtUserInterface.h"
#include <QString>

class QWidget;

// The record file, or empty when the run is attended.
QString UnattendedRecordFile();
void AppendUnattendedRecord(const QString& ALine);

class TUnattendedUserInterface : public QtUserInterface {
public:
    int MessageBox(const QString& text, unsigned flags) override;
    int MessageDlg(const QString& msg, TMsgDlgType type, TMsgDlgButtons buttons) override;
    int ShowMsgDlg(TMsgDlgType type, const QString& msg, const QString& info, TMsgDlgButtons buttons) override;
    void ShowException(const std::exception& e) override;
    int ShowErrorList(const QString& responseData, const QString& message, const QString& exInfo, bool canIgnore,
                      bool canIgnoreAll) override;
};

// Called when the settings window is shown; unattended, it is recorded and closed.
void SettingsWindowShown(QWidget* AWindow);
