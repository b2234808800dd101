/*
 * Drives the control-selection dialog through its modal loop. Each test queues an action with
 * WhenShown and then calls exec or ChooseVisualComponents, and the queued action runs on the
 * dialog once the modal loop is running. The tests pin the dialog's object name, title and default
 * Ok button, and the keys in its list. They also check the result codes: 1 for Ok, and 2 for
 * closing or cancelling. Finally they check which of a form's child widgets are offered, and how
 * the chosen names are written back.
 */
#include "common/tests/QtPrinters.h"
#include "spellcheck/widgets/OrthovaDlg.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <gtest/gtest.h>

using namespace orthova;

namespace {

// Runs `action` on the dialog once it is shown modally.
void WhenShown(std::function<void(TOrthovaDlg*)> action)
{
    // A zero-delay single shot fires on a later pass of the event loop, which is the modal loop
    // that exec starts, so by then the dialog is the active modal widget. The action must
    // therefore be queued before exec is called.
    QTimer::singleShot(0, [action] {
        auto* dialog = qobject_cast<TOrthovaDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        action(dialog);
    });
}

} // namespace

TEST(OrthovaDlg, Layout)
{
    TOrthovaDlg dialog;
    EXPECT_EQ(dialog.objectName(), "OrthovaDlg");
    EXPECT_EQ(dialog.windowTitle(), "Form Controls");
    EXPECT_EQ(dialog.ControlSelectorView()->objectName(), "ControlSelectorView");
    EXPECT_EQ(dialog.okButton()->text(), "Ok");
    EXPECT_TRUE(dialog.okButton()->isDefault());
}

TEST(OrthovaDlg, EnterInTheListPressesOkAndSpaceToggles)
{
    TOrthovaDlg dialog;
    // The second list holds the names already chosen; "memo1" checks "Memo1", so that match
    // ignores case.
    dialog.SetControls({"Edit1", "Memo1"}, {"memo1"});
    EXPECT_EQ(dialog.CheckedControls(), QStringList({"Memo1"}));
    WhenShown([](TOrthovaDlg* d) {
        QListWidget* list = d->ControlSelectorView();
        list->setFocus();
        list->setCurrentRow(0);
        // Space toggles the current row, Edit1, on; Return then reaches the default Ok button and
        // ends exec with 1.
        QTest::keyClick(list, Qt::Key_Space);
        QTest::keyClick(list, Qt::Key_Return);
    });
    EXPECT_EQ(dialog.exec(), 1);
    EXPECT_EQ(dialog.CheckedControls(), QStringList({"Edit1", "Memo1"}));
}

TEST(OrthovaDlg, ClosingGivesCancel)
{
    TOrthovaDlg dialog;
    WhenShown([](TOrthovaDlg* d) { d->close(); });
    // Closing the window and pressing Escape both end exec with 2, and the same dialog object can
    // be run modally a second time.
    EXPECT_EQ(dialog.exec(), 2);
    WhenShown([](TOrthovaDlg* d) { QTest::keyClick(d, Qt::Key_Escape); });
    EXPECT_EQ(dialog.exec(), 2);
}

TEST(OrthovaDlg, ChoosesVisualComponentsFromTheFormsEditControls)
{
    QWidget form;
    (new QLineEdit(&form))->setObjectName("Edit1");
    (new QTextEdit(&form))->setObjectName("my memo");
    (new QPushButton(&form))->setObjectName("Button1");
    // names goes in as the current selection and comes back rewritten; Edit1 starts checked
    // because it is listed here.
    QString names = "Edit1";
    WhenShown([](TOrthovaDlg* d) {
        QListWidget* list = d->ControlSelectorView();
        // Only the line edit and the text edit are offered; the push button is left out.
        ASSERT_EQ(list->count(), 2) << "edit controls only";
        EXPECT_EQ(list->item(0)->checkState(), Qt::Checked);
        list->item(1)->setCheckState(Qt::Checked);
        d->okButton()->click();
    });
    EXPECT_EQ(TOrthovaDlg::ChooseVisualComponents(&form, names), 1);
    // The name containing a space comes back quoted, and the names are joined with commas.
    EXPECT_EQ(names, "Edit1,\"my memo\"");

    WhenShown([](TOrthovaDlg* d) {
        d->ControlSelectorView()->item(0)->setCheckState(Qt::Unchecked);
        d->reject();
    });
    EXPECT_EQ(TOrthovaDlg::ChooseVisualComponents(&form, names), 2);
    EXPECT_EQ(names, "Edit1,\"my memo\"") << "cancel keeps the names";
}

TEST(OrthovaDlg, ListsOnlyTheHostsNamedEditControls)
{
    // Spin boxes, date edits and editable combo boxes carry Qt's own line
    // edits inside; those are no controls of the host.
    QWidget form;
    (new QLineEdit(&form))->setObjectName("Edit1");
    (new QSpinBox(&form))->setObjectName("Spin1");
    (new QDateEdit(&form))->setObjectName("Date1");
    auto* combo = new QComboBox(&form);
    combo->setObjectName("Combo1");
    combo->setEditable(true);
    combo->lineEdit()->setObjectName("ComboEditor");
    (new QTextEdit(&form))->setObjectName("Memo1");
    (new QPlainTextEdit(&form))->setObjectName("memo1"); // names match without regard to case
    new QLineEdit(&form);                                // unnamed: cannot be listed in VisualComponents
    QString names;
    QStringList listed;
    WhenShown([&listed](TOrthovaDlg* d) {
        for (int i = 0; i < d->ControlSelectorView()->count(); ++i)
            listed << d->ControlSelectorView()->item(i)->text();
        d->reject();
    });
    EXPECT_EQ(TOrthovaDlg::ChooseVisualComponents(&form, names), 2);
    EXPECT_EQ(listed, QStringList({"Edit1", "Memo1"}));
}
