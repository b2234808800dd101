#pragma once
// TMainForm: the updater's settings window (update kind, source folders,
// resources), and Start, the whole run of the update program.
#include <QWidget>

class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QRadioButton;

class TMainForm : public QWidget {
public:
    explicit TMainForm(QWidget* parent = nullptr);

    // The program's run; the process's exit code.
    static int Start();

    // Event handlers, by the form's names.
    void FormCreate();
    void aclPropertyUpdate();
    void OkActionUpdate();
    void OkActionExecute();
    void CancelActionExecute();
    void lstListClickCheck(QListWidgetItem* AItem);

    int CountChecked() const { return FCountChecked; }
    // OK ran an update that succeeded.
    bool FUpdated = false;
    // The kind of the checked radio button: 1, 2, 4, or 0.
    int CheckedKind() const;

    QGroupBox* grpType;
    QRadioButton* cmbShare;
    QLabel* lblPath;
    QLineEdit* edtPath;
    QRadioButton* cmbCORBA;
    QRadioButton* cmbExPathes;
    QLabel* lblExPathes;
    QLineEdit* edtExPathes;
    QGroupBox* grpList;
    QListWidget* lstList;
    QPushButton* btnOK;
    QPushButton* btnCancel;

protected:
    // Return or Enter presses OK, the default button.
    void keyPressEvent(QKeyEvent* AEvent) override;

private:
    void UpdateControls();
    int FCountChecked = 0;
};
