// "Form Controls": a check list of a form's control names. A host fills it
// with the owner form's controls and takes the checked ones as the
// component's VisualComponents.
#pragma once

#include <QDialog>
#include <QStringList>

class QListWidget;
class QPushButton;
class QWidget;

namespace orthova {

class TOrthovaDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int mrOk = 1;
    static constexpr int mrCancel = 2;

    explicit TOrthovaDlg(QWidget* parent = nullptr);

    QListWidget* ControlSelectorView() const { return FControlSelectorView; }
    QPushButton* okButton() const { return FOkButton; }

    void SetControls(const QStringList& names, const QStringList& checked);
    QStringList CheckedControls() const;

    // Fills the list with the form's named edit controls, checks those named
    // in `visualComponents` and shows the dialog; on "Ok" the checked names
    // replace `visualComponents` as comma text. Returns the modal result.
    static int ChooseVisualComponents(QWidget* form, QString& visualComponents);

    void reject() override; // closing gives mrCancel, as the other dialogs do

private:
    QListWidget* FControlSelectorView;
    QPushButton* FOkButton;
};

} // namespace orthova
