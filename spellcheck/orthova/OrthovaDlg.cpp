/*
 * A fixed-size modal dialog lists a form's editor controls by object name, each with a checkbox.
 * ChooseVisualComponents collects the QLineEdit, QTextEdit and QPlainTextEdit found by
 * TOrthova::Components(form) and ticks those named in the comma text it is given. It then runs the
 * dialog and, only when the result is mrOk, writes the ticked names back into that string. The OK
 * button ends with mrOk, and every other way out goes through reject with mrCancel.
 */
#include "spellcheck/orthova/OrthovaDlg.h"

#include "spellcheck/orthova/Orthova.h"
#include "spellcheck/orthova/OrthovaTexts.h"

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
    // Together with setFixedSize below, these flags give a titled, closable dialog that cannot be
    // resized.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    QFont font("Tahoma");
    font.setStyleHint(QFont::SansSerif);
    setFont(font);
    // 287 by 350 at 120 dpi.
    setFixedSize(230, 280);

    // Zero margins and spacing let the list fill everything above the 33-pixel button strip,
    // because its panel gets stretch 1.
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
    // The button is placed by absolute geometry, not by a layout, so it keeps 16 pixels from the
    // right edge of the 230-pixel strip (154 + 60 = 214).
    FOkButton->setGeometry(154, 5, 60, 20);
    FOkButton->setDefault(true);
    FOkButton->setAutoDefault(true);
    // OK is the only path that returns mrOk, the one result that makes ChooseVisualComponents
    // write back.
    connect(FOkButton, &QPushButton::clicked, this, [this] { done(mrOk); });
    layout->addWidget(menuPanel);
}

void TOrthovaDlg::reject()
{
    // Escape and the close button arrive here, so they report mrCancel rather than QDialog's own
    // Rejected code.
    done(mrCancel);
}

void TOrthovaDlg::SetControls(const QStringList& names, const QStringList& checked)
{
    // The list is rebuilt from scratch. A checked name matches regardless of case, so "EDTITLE"
    // ticks edTitle.
    FControlSelectorView->clear();
    for (const QString& name : names) {
        auto* item = new QListWidgetItem(name, FControlSelectorView);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(checked.contains(name, Qt::CaseInsensitive) ? Qt::Checked : Qt::Unchecked);
    }
    // The first row becomes current so keyboard toggling starts there; an empty list has no row to
    // select.
    if (FControlSelectorView->count() > 0)
        FControlSelectorView->setCurrentRow(0);
}

QStringList TOrthovaDlg::CheckedControls() const
{
    QStringList names;
    // Names come back in list order, the order given to SetControls, spelled as listed rather than
    // as in the checked input.
    for (int i = 0; i < FControlSelectorView->count(); ++i) {
        if (FControlSelectorView->item(i)->checkState() == Qt::Checked)
            names << FControlSelectorView->item(i)->text();
    }
    return names;
}

int TOrthovaDlg::ChooseVisualComponents(QWidget* form, QString& visualComponents)
{
    QStringList names;
    // Controls of other kinds are never offered, even if ReadControlText could read them through a
    // property.
    for (QWidget* w : TOrthova::Components(form)) {
        if (qobject_cast<QLineEdit*>(w) || qobject_cast<QTextEdit*>(w) || qobject_cast<QPlainTextEdit*>(w))
            names << w->objectName();
    }
    TOrthovaDlg dialog(form);
    dialog.SetControls(names, TOrthova::ParseCommaText(visualComponents));
    const int result = dialog.exec();
    // On OK the string is replaced wholesale, so a name it held that is not among the offered
    // controls is dropped.
    if (result == mrOk)
        visualComponents = TOrthova::ToCommaText(dialog.CheckedControls());
    return result;
}

} // namespace orthova
