#pragma once
// The program's own message dialog: the message in a borderless read-only
// box sized to its text, an icon, a row of Russian buttons and, for errors,
// a collapsible details box that Ctrl+C copies with the message.

#include "common/Dialogs.h"

#include <QDialog>
#include <exception>
#include <vector>

class QAction;
class QLabel;
class QPushButton;
class TReadOnlyMemo;

class TMsgDlg : public QDialog {
public:
    explicit TMsgDlg(QWidget* owner = nullptr);

    // Sender is accepted and not used.
    static int ShowDlg(TMsgDlgType dlgType, QObject* sender, const QString& msg, const QString& info,
                       TMsgDlgButtons buttons);
    static int ShowConfirmation(QObject* sender, const QString& msg, TMsgDlgButtons buttons);
    static int ShowInformation(QObject* sender, const QString& msg, TMsgDlgButtons buttons);
    static int ShowInformation(QObject* sender, const QString& msg, const QString& info);
    static int ShowWarning(QObject* sender, const QString& msg, TMsgDlgButtons buttons);
    // The error dialog for an exception; the silent abort shows nothing.
    static void ShowException(QObject* sender, const std::exception& e);
    // Message and details that ShowException shows for e.
    static void ExceptionTexts(const std::exception& e, QString& msg, QString& info);

    QString DlgMessage() const { return FMsg; }
    void SetDlgMessage(const QString& value) { FMsg = value; }
    QString Info() const { return FInfo; }
    void SetInfo(const QString& value) { FInfo = value; }
    TMsgDlgType DlgType() const { return FDlgType; }
    void SetDlgType(TMsgDlgType value) { FDlgType = value; }
    TMsgDlgButtons DlgBtns() const { return FBtns; }
    void SetDlgBtns(TMsgDlgButtons value) { FBtns = value; }

    // Lays the dialog out for the stored type, message, details and buttons.
    bool Init();
    // Errors, and details without buttons: resizable, "OK" and ">>" at the top right.
    bool DetailsLayout() const;
    bool InfoShown() const { return FInfoVisible; }
    int InitWidth() const { return FInitWidth; }
    // Buttons of the bottom row, in set order.
    const std::vector<QPushButton*>& RowButtons() const { return FRowButtons; }

    QWidget* pnlTop;
    QWidget* pnlIcon;
    QLabel* imgIcon;
    QWidget* pnlMsg;
    TReadOnlyMemo* memMsg;
    QWidget* pnlInfoBtns;
    QPushButton* btnOk;
    QPushButton* btnInfo;
    QWidget* pnlButtons;
    QWidget* pnlInfo;
    TReadOnlyMemo* memInfo;
    QAction* actShowInfo;
    QAction* actHideInfo;
    QAction* actCopyInfo;

    void reject() override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LayoutMessage();
    void LayoutDetails();
    void LayoutButtons();
    void SetIcon();
    void SetHeight();
    void SetSizeLimits();
    void ReleaseSizeLimits();
    void AfterShow();
    void BindInfoButton(QAction* action);
    void ShowInfo();
    void HideInfo();
    void CopyInfo();
    bool HandleKey(QKeyEvent* event);
    void LayoutChildren();
    int MemMsgWidth() const;
    int FrameHeight() const;

    QString FMsg;
    QString FInfo;
    TMsgDlgType FDlgType = TMsgDlgType::mtInformation;
    TMsgDlgButtons FBtns = 0;
    int FInitWidth = 0;

    // Heights of the stacked panels, as the alignment would keep them.
    int FTopHeight;
    int FButtonsHeight;
    int FInfoHeight;
    bool FButtonsVisible = true;
    bool FInfoVisible = false;
    bool FInfoBtnsVisible = false;
    int FMemoMargin;
    std::vector<QPushButton*> FRowButtons;
    QAction* FInfoAction = nullptr;
};
