// Every window of this folder shows its texts whole, in each state it has:
// all buttons of a row, details closed and open, the error list collapsed and
// expanded. Runs at several Qt scale factors (see CMakeLists.txt).
#include "common/UserInterface.h"
#include "ui/Dlg.h"
#include "ui/MsgDlg.h"
#include "ui/NErrorDlg.h"
#include "ui/ProgForm.h"
#include "ui/StatusForm.h"
#include "ui/tests/support/QtApp.h"
#include "tools/testkit/widgets/WindowTexts.h"

#include <QMessageBox>
#include <QPushButton>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Rows a caller may ask for, together holding every button: a row of all
// twelve is wider than a screen and asked for by nobody.
constexpr TMsgDlgButtons kRows[] = {mbYes | mbNo | mbCancel, mbOK | mbCancel, mbAbort | mbRetry | mbIgnore,
                                    mbYes | mbNo | mbAll | mbNoToAll | mbYesToAll, mbClose | mbHelp};

// Two errors, with flags 0 and 1, give the error list dialog rows to lay out in both its collapsed
// and expanded states.
const QString kErrorList = QStringLiteral(
    "<RESULT><ERROR-LIST>"
    "<ERROR flags=\"0\"><MESSAGE>Документ № 15 не проведён: не заполнен получатель платежа.</MESSAGE></ERROR>"
    "<ERROR flags=\"1\"><MESSAGE>Дата документа № 17 меньше рабочей даты.</MESSAGE></ERROR>"
    "</ERROR-LIST></RESULT>");

// Each test sets the application title and removes the "developer" environment variable, so no
// window's texts depend on that variable.
class WindowTexts : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetApplicationTitle(QStringLiteral("Обновление клиентской части"));
        qunsetenv("developer");
    }
};

// Shows the window and lets its layout settle, then checks that it was drawn at the requested
// scale and that no text is cut. The name labels any failure.
void ExpectWhole(const QString& name, QWidget* window)
{
    ShowAndSettle(window);
    EXPECT_TRUE(DrawnAtRequestedScale(window));
    EXPECT_TRUE(ShowsWholeTexts(name, window));
}

TEST_F(WindowTexts, StatusWindowWithBothButtons)
{
    // The adapter is built on the stack with both button flags, and Form() gives the widget to
    // measure.
    TStatusFormAdapter status(sfCancelButton | sfBackgroundButton);
    status.SetInfo(QStringLiteral("Получение файла bin\\Corvane (3 из 12)"));
    status.SetMax(12);
    status.SetPosition(3);
    ExpectWhole(QStringLiteral("status window"), status.Form());
    // The marquee state is measured too, since its bar is drawn differently.
    status.SetProgressMode(false);
    ExpectWhole(QStringLiteral("status window, marquee"), status.Form());
    status.Hide();
}

TEST_F(WindowTexts, ProgressWindow)
{
    TProgForm prog;
    ExpectWhole(QStringLiteral("progress window"), &prog);
    // SetStatus puts a longer text into the label and a step onto the bar, so the window is
    // measured again.
    prog.SetStatus(QStringLiteral("Копируется файл: bin\\Corvane"));
    ExpectWhole(QStringLiteral("progress window, copying"), &prog);
}

TEST_F(WindowTexts, MessageDialogInEveryLayout)
{
    struct Case {
        const char* Name;
        TMsgDlgType Type;
        QString Msg;
        QString Info;
        TMsgDlgButtons Buttons;
    } cases[] = {
        {"message dialog, short warning", TMsgDlgType::mtWarning, QStringLiteral("Файл не найден"), {}, mbOK},
        {"message dialog, buttons 1", TMsgDlgType::mtConfirmation, QStringLiteral("Заменить файл?"), {}, kRows[0]},
        {"message dialog, buttons 2", TMsgDlgType::mtConfirmation, QStringLiteral("Заменить файл?"), {}, kRows[1]},
        {"message dialog, buttons 3", TMsgDlgType::mtConfirmation, QStringLiteral("Заменить файл?"), {}, kRows[2]},
        {"message dialog, buttons 4", TMsgDlgType::mtConfirmation, QStringLiteral("Заменить файл?"), {}, kRows[3]},
        {"message dialog, buttons 5", TMsgDlgType::mtConfirmation, QStringLiteral("Заменить файл?"), {}, kRows[4]},
        {"message dialog, error with details", TMsgDlgType::mtError, QStringLiteral("Ошибка сервера"),
         QStringLiteral("Код: 901\nМетод: job_process"), 0},
        {"message dialog, information with details", TMsgDlgType::mtInformation, QStringLiteral("Обновление завершено"),
         QStringLiteral("Заменено файлов: 12"), 0},
    };
    // Each case builds a fresh dialog. Init runs after every property is set, so it lays out the
    // final type, message and buttons.
    for (const Case& c : cases) {
        TMsgDlg dlg;
        dlg.SetDlgType(c.Type);
        dlg.SetDlgMessage(c.Msg);
        dlg.SetInfo(c.Info);
        dlg.SetDlgBtns(c.Buttons);
        dlg.Init();
        ExpectWhole(QString::fromUtf8(c.Name), &dlg);
        // Only cases that carry details have them opened and measured a second time.
        if (!c.Info.isEmpty()) {
            dlg.btnInfo->click();
            ExpectWhole(QString::fromUtf8(c.Name) + QStringLiteral(", details open"), &dlg);
        }
    }
}

TEST_F(WindowTexts, StandardMessageDialog)
{
    for (TMsgDlgButtons row : kRows) {
        std::unique_ptr<QMessageBox> box(
            TDlg::CreateMessageDialog(QStringLiteral("Прервать обновление?"), TMsgDlgType::mtConfirmation, row));
        // The row's flags, written in hexadecimal, tell the cases apart in a failure message.
        ExpectWhole(QStringLiteral("standard message dialog, buttons %1").arg(row, 0, 16), box.get());
    }
    std::unique_ptr<QMessageBox> box(
        TDlg::CreateMessageDialog(QStringLiteral("Файл не найден"), TMsgDlgType::mtWarning, 0));
    ExpectWhole(QStringLiteral("standard message dialog, warning"), box.get());
}

TEST_F(WindowTexts, ErrorListCollapsedAndExpanded)
{
    const struct {
        bool CanIgnore;
        bool CanIgnoreAll;
    } cases[] = {{true, true}, {false, false}};
    for (const auto& c : cases) {
        TNErrorDlg dlg;
        dlg.Init(kErrorList, QStringLiteral("Ошибки при проведении"), QStringLiteral("Пакет: 2 документа"), c.CanIgnore,
                 c.CanIgnoreAll);
        const QString name = c.CanIgnore ? QStringLiteral("error list, ignorable") : QStringLiteral("error list");
        ExpectWhole(name, &dlg);
        // The details button expands the list, and the dialog is measured again.
        dlg.btnDetails->click();
        ExpectWhole(name + QStringLiteral(", expanded"), &dlg);
    }
}

} // namespace
