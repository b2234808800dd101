#pragma once
// The status window of a long server operation, its adapter behind
// IStatusForm, and the factory that the job runner calls.

#include "common/UserInterface.h"

#include <QDialog>
#include <QPointer>
#include <memory>
#include <vector>

class QEventLoop;
class QLabel;
class QProgressBar;
class QPushButton;
class TElidedLabel;

class TStatusForm : public QDialog {
public:
    explicit TStatusForm(QWidget* owner = nullptr);
    ~TStatusForm() override;

    QWidget* pabInfo;
    QLabel* labCaption;
    TElidedLabel* labInfo;
    QProgressBar* ProgressBar;
    QWidget* panButtons;
    QPushButton* btnBackground;
    QPushButton* btnCancel;

    // True: the bar shows a position; false: a running marquee.
    bool ProgressMode() const { return FProgressMode; }
    void SetProgressMode(bool value);
    int Max() const { return FMax; }
    void SetMax(int value);
    int Position() const { return FPosition; }
    void SetPosition(int value);

    // Runs a modal loop until a modal result is set and returns it. Hiding
    // and showing the form inside the loop keep it running.
    int ShowModal();
    // The modal state without a loop: every other visible top-level window is
    // taken over until unsetModal.
    void setModal();
    void unsetModal();
    // In a modal state, by ShowModal or by setModal.
    bool InModalState() const { return FInModalLoop || FHoldsWindows; }
    int ModalResult() const { return FModalResult; }
    void SetModalResult(int value);
    // The windows taken over by setModal (destroyed ones read as null).
    const std::vector<QPointer<QWidget>>& WindowList() const { return FWindowList; }

    void done(int result) override;
    void reject() override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void LayoutChildren();
    void ApplyBar();

    std::vector<QPointer<QWidget>> FWindowList;
    bool FHoldsWindows = false;
    bool FInModalLoop = false;
    QEventLoop* FModalLoop = nullptr;
    int FModalResult = 0;
    bool FProgressMode = true;
    int FMax = 100;
    int FPosition = 0;
};

class TStatusFormAdapter : public IStatusForm {
public:
    // Bit 0 of flags shows "Отмена", bit 1 "Скрыть".
    explicit TStatusFormAdapter(int flags);
    ~TStatusFormAdapter() override;

    TStatusForm* Form() const { return FForm.get(); }

    QString GetCaption() override;
    void SetCaption(const QString& value) override;
    QString GetInfo() override;
    void SetInfo(const QString& value) override;
    bool GetProgressMode() override;
    void SetProgressMode(bool value) override;
    int GetMax() override;
    void SetMax(int value) override;
    int GetPosition() override;
    void SetPosition(int value) override;
    int ShowModal() override;
    void Show() override;
    void Hide() override;
    void Close() override;
    void setModal() override;
    void unsetModal() override;

private:
    std::unique_ptr<TStatusForm> FForm;
};

IStatusFormPtr CreateStatusForm(int flags);
