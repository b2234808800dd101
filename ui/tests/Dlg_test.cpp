/*
 * Tests FormatArgs directly and the TDlg dialogs through a scripted answer. Press registers a
 * WhenModal callback before the call that shows the dialog, because that call blocks until the
 * dialog is answered. When the next modal window appears, the callback checks that it is a
 * QMessageBox, records its text, title and sorted button captions if asked, and presses the named
 * button or Escape. The tests then compare the return value, the exception or the recorded fields.
 */
#include "platform/Exceptions.h"
#include "common/UserInterface.h"
#include "ui/Dlg.h"
#include "ui/FormatArgs.h"
#include "ui/tests/support/QtApp.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {
// Answers the next standard dialog by pressing the button with this caption
// (or Escape for an empty caption) and records what it showed.
struct TSeen {
    QString Text;
    QString Title;
    QStringList Buttons;
};

// Must be called before the dialog appears; each call answers exactly one modal window.
void Press(const QString& caption, TSeen* seen = nullptr)
{
    WhenModal([caption, seen](QWidget* modal) {
        auto* box = dynamic_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        if (seen) {
            seen->Text = box->text();
            seen->Title = box->windowTitle();
            for (QAbstractButton* b : box->buttons())
                seen->Buttons << b->text();
            // Sorting makes the comparison independent of the button order.
            seen->Buttons.sort();
        }
        if (caption.isEmpty()) {
            // Escape goes to the box's reject, which the tests expect to count as Cancel.
            QTest::keyClick(box, Qt::Key_Escape);
            return;
        }
        for (QAbstractButton* b : box->buttons())
            if (b->text() == caption) {
                b->click();
                return;
            }
        // A missing caption fails the test, and reject ends the dialog so the call under test
        // returns instead of hanging.
        ADD_FAILURE() << "no button " << caption.toStdString();
        box->reject();
    });
}
} // namespace

TEST(FormatArgs, Specifiers)
{
    struct Case {
        const char* Format;
        QVariantList Args;
        const char* Out;
    } cases[] = {
        {"Файл %s, строк %d", {QStringLiteral("a.txt"), 12}, "Файл a.txt, строк 12"},
        {"%5d|%-5d|%.3d", {42, 42, 7}, "   42|42   |007"},
        {"%x %u %%", {255, 7u}, "FF 7 %"},
        {"%.2f %n", {3.14159, 1234567.891}, "3.14 1,234,567.89"},
        {"%1:s %0:s %s", {QStringLiteral("a"), QStringLiteral("b")}, "b a b"},
        {"%.3s", {QStringLiteral("abcdef")}, "abc"},
    };
    // Streaming c.Format names the failing case in the message.
    for (const Case& c : cases)
        EXPECT_EQ(FormatArgs(QString::fromUtf8(c.Format), c.Args), QString::fromUtf8(c.Out)) << c.Format;
}

TEST(FormatArgs, BadFormatsRaise)
{
    // In turn: too few arguments, a string for %d, an unknown specifier, and a % at the end.
    EXPECT_THROW(FormatArgs(QStringLiteral("%d %d"), {1}), EConvertError);
    EXPECT_THROW(FormatArgs(QStringLiteral("%d"), {QStringLiteral("x")}), EConvertError);
    EXPECT_THROW(FormatArgs(QStringLiteral("%q"), {1}), EConvertError);
    EXPECT_THROW(FormatArgs(QStringLiteral("end %"), {}), EConvertError);
}

TEST(TDlg, MsgBoxDefaultButtonsAndTitle)
{
    SetApplicationTitle(QStringLiteral("Обновление клиентской части"));
    TSeen seen;
    Press(QStringLiteral("Да"), &seen);
    // Flags of 0 give a confirmation the Yes and No buttons; pressing Yes returns 6.
    EXPECT_EQ(TDlg::MsgBox(QStringLiteral("Продолжить?"), TMsgDlgType::mtConfirmation, 0), 6);
    EXPECT_EQ(seen.Buttons, (QStringList{QStringLiteral("Да"), QStringLiteral("Нет")}));
    EXPECT_EQ(seen.Title, QStringLiteral("Обновление клиентской части"));

    TSeen info;
    Press(QStringLiteral("ОК"), &info);
    EXPECT_EQ(TDlg::MsgBox(QStringLiteral("Готово"), TMsgDlgType::mtInformation, 0), 1);
    EXPECT_EQ(info.Buttons, QStringList{QStringLiteral("ОК")});
    // The title is reset so later tests see no title.
    SetApplicationTitle(QString());
}

TEST(TDlg, FormattedVariantShowsTheFormattedText)
{
    TSeen seen;
    Press(QStringLiteral("ОК"), &seen);
    // The arguments are formatted into the message before the dialog shows it.
    TDlg::Info(QStringLiteral("Скопировано файлов: %d из %d"), {3, 5});
    EXPECT_EQ(seen.Text, QStringLiteral("Скопировано файлов: 3 из 5"));
}

TEST(TDlg, Confirm)
{
    Press(QStringLiteral("Да"));
    EXPECT_TRUE(TDlg::Confirm(QStringLiteral("Удалить?")));
    Press(QStringLiteral("Нет"));
    EXPECT_FALSE(TDlg::Confirm(QStringLiteral("Удалить?")));
    TSeen seen;
    Press(QStringLiteral("Отмена"), &seen);
    // Abort mode adds a third button, and Cancel raises EAbort instead of returning.
    EXPECT_THROW(TDlg::Confirm(QStringLiteral("Удалить?"), true), EAbort);
    EXPECT_EQ(seen.Buttons.size(), 3);
    Press(QString());
    // Escape raises EAbort the same way pressing Cancel does.
    EXPECT_THROW(TDlg::Confirm(QStringLiteral("Удалить?"), true), EAbort) << "Escape is Cancel";
}

TEST(TDlg, YesNoCancel)
{
    Press(QStringLiteral("Нет"));
    EXPECT_EQ(TDlg::YesNoCancel(QStringLiteral("Сохранить?")), 7);
    Press(QStringLiteral("Отмена"));
    // The formatted overload returns 2 for Cancel, as the plain one does.
    EXPECT_EQ(TDlg::YesNoCancel(QStringLiteral("Сохранить %s?"), {QStringLiteral("x")}), 2);
}

TEST(TDlg, AbortModeRaisesAfterTheDialog)
{
    Press(QStringLiteral("ОК"));
    EXPECT_NO_THROW(TDlg::Warn(QStringLiteral("Внимание")));
    Press(QStringLiteral("ОК"));
    // In abort mode EAbort is raised even after OK, once the dialog closes.
    EXPECT_THROW(TDlg::Warn(QStringLiteral("Внимание"), true), EAbort);
    Press(QStringLiteral("ОК"));
    EXPECT_THROW(TDlg::Error(QStringLiteral("Сбой"), true), EAbort);
    Press(QStringLiteral("ОК"));
    EXPECT_THROW(TDlg::Info(QStringLiteral("Сведения"), true), EAbort);
}

TEST(TDlg, MessageBoxFlags)
{
    Press(QStringLiteral("Да"));
    // Win32-style flags choose the buttons, and the answers come back as ID codes.
    EXPECT_EQ(TDlg::MessageBox(QStringLiteral("?"), MB_YESNO | MB_ICONQUESTION), IDYES);
    Press(QStringLiteral("Нет"));
    EXPECT_EQ(TDlg::MessageBox(QStringLiteral("?"), MB_YESNO), IDNO);
    Press(QString());
    // Escape on an OK/Cancel box returns IDCANCEL.
    EXPECT_EQ(TDlg::MessageBox(QStringLiteral("?"), MB_OKCANCEL), IDCANCEL);
    Press(QStringLiteral("ОК"));
    EXPECT_EQ(TDlg::MessageBox(QStringLiteral("!"), MB_OK | MB_ICONERROR), IDOK);
}
