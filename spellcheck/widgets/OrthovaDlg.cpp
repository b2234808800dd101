/*
 * Provides a fixed-size modal dialog with a checkable QListWidget filling the top and a 33-pixel
 * panel holding one Ok button below it. ChooseVisualComponents lists the form's named edit
 * controls, checks those found in the comma text and runs exec. On mrOk it writes the checked
 * names back through ToCommaText. Ok ends the dialog with mrOk, while closing or Escape goes
 * through reject and ends it with mrCancel.
 */
#include "spellcheck/widgets/OrthovaDlg.h"

#include "spellcheck/widgets/Orthova.h"
#include "spellcheck/core/OrthovaTexts.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

namespace orthova {

TOrthovaDlg::TOrthovaDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName("OrthovaDlg");
    setWindowTitle(texts::DialogCaption);
    // Only a title, system menu and close button; the size is fixed below.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    QFont font("Tahoma");
    font.setStyleHint(QFont::SansSerif);
    setFont(font);
    // 287 by 350 at 120 dpi.
    setFixedSize(230, 280);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* editorPanel = new QWidget(this);
    editorPanel->setObjectName("EditorPanel");
    auto* editorLayout = new QVBoxLayout(editorPanel);
    editorLayout->setContentsMargins(0, 0, 0, 0);
    FControlSelectorView = new QListWidget(editorPanel);
    FControlSelectorView->setObjectName("ControlSelectorView");
    editorLayout->addWidget(FControlSelectorView);
    layout->addWidget(editorPanel, 1);

    auto* menuPanel = new QWidget(this);
    menuPanel->setObjectName("MenuPanel");
    menuPanel->setFixedHeight(33);
    FOkButton = new QPushButton(texts::OkButton, menuPanel);
    FOkButton->setObjectName("okButton");
    // Placed by absolute geometry: 154 plus 60 ends at 214, leaving 16 pixels of the 230-pixel
    // width on the right.
    FOkButton->setGeometry(154, 5, 60, 20);
    FOkButton->setDefault(true);
    FOkButton->setAutoDefault(true);
    connect(FOkButton, &QPushButton::clicked, this, [this] { done(mrOk); });
    layout->addWidget(menuPanel);
}

void TOrthovaDlg::reject()
{
    done(mrCancel);
}

void TOrthovaDlg::SetControls(const QStringList& names, const QStringList& checked)
{
    FControlSelectorView->clear();
    for (const QString& name : names) {
        auto* item = new QListWidgetItem(name, FControlSelectorView);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        // Checking ignores case, the same way the component matches names to controls.
        item->setCheckState(checked.contains(name, Qt::CaseInsensitive) ? Qt::Checked : Qt::Unchecked);
    }
    // The first row starts as current so keyboard use begins there.
    if (FControlSelectorView->count() > 0)
        FControlSelectorView->setCurrentRow(0);
}

QStringList TOrthovaDlg::CheckedControls() const
{
    QStringList names;
    for (int i = 0; i < FControlSelectorView->count(); ++i) {
        // Checked names keep the list's order, which is the form's widget order.
        if (FControlSelectorView->item(i)->checkState() == Qt::Checked)
            names << FControlSelectorView->item(i)->text();
    }
    return names;
}

namespace {

bool IsEditControl(const QWidget* w)
{
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
           qobject_cast<const QPlainTextEdit*>(w);
}

// Qt builds some widgets from editors of its own (the line edit of a spin
// box, a date edit or an editable combo box, named "qt_..." or not at all);
// those are parts of the host's control, not controls of the host.
bool IsInnerEditor(const QWidget* w, const QWidget* form)
{
    // A "qt_" object name marks an editor Qt made for its own use.
    if (w->objectName().startsWith(QLatin1String("qt_")))
        return true;
    // Any spin box or combo box between the widget and the form makes it an inner editor.
    for (const QWidget* p = w->parentWidget(); p && p != form; p = p->parentWidget()) {
        if (qobject_cast<const QAbstractSpinBox*>(p) || qobject_cast<const QComboBox*>(p))
            return true;
    }
    return false;
}

} // namespace

int TOrthovaDlg::ChooseVisualComponents(QWidget* form, QString& visualComponents)
{
    // Names match without regard to case, so a name is listed once.
    QStringList names;
    for (QWidget* w : TOrthova::Components(form)) {
        // Components has already removed unnamed and overlay widgets; this test also drops
        // non-edit widgets, inner editors and names already listed under another case.
        if (IsEditControl(w) && !IsInnerEditor(w, form) && !names.contains(w->objectName(), Qt::CaseInsensitive))
            names << w->objectName();
    }
    // The dialog lives on the stack with the form as parent, and exec blocks until it ends.
    TOrthovaDlg dialog(form);
    dialog.SetControls(names, TOrthova::ParseCommaText(visualComponents));
    const int result = dialog.exec();
    if (result == mrOk)
        visualComponents = TOrthova::ToCommaText(dialog.CheckedControls());
    return result;
}

} // namespace orthova
