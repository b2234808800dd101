/*
 * Tests the Qt implementation of the user interface through the global UI() accessor. Each fixture
 * test installs a fresh QtUserInterface and an application title, and clears both afterwards.
 * Dialog tests queue an action with WhenModal before the blocking call, so the action checks the
 * dialog from inside its modal loop and clicks a button that ends the loop. Each test then checks
 * the value the UI call returned. The last test counts ProcessMessages calls through a subclass to
 * check that KeepAlive lets events run at most once per KeepAliveMs.
 */
#include "common/ENError.h"
#include "common/UserInterface.h"
#include "ui/MsgDlg.h"
#include "ui/NErrorDlg.h"
#include "ui/ProgForm.h"
#include "ui/QtUserInterface.h"
#include "ui/StatusForm.h"
#include "ui/ReadOnlyMemo.h"
#include "ui/tests/support/QtApp.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
// The interface and the title are global state. TearDown resets both, so a later test that does
// not use this fixture finds neither left over.
class QtUI : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetUserInterface(std::make_shared<QtUserInterface>());
        SetApplicationTitle(QStringLiteral("Обновление клиентской части"));
    }
    void TearDown() override
    {
        SetUserInterface(nullptr);
        SetApplicationTitle(QString());
    }
};

// Returns the first visible TProgForm among the top-level widgets, or null. The test uses it to
// reach the window shown by CreateProgressWindow and to confirm that Hide took it off the screen.
TProgForm* VisibleProgForm()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* form = dynamic_cast<TProgForm*>(w); form && form->isVisible())
            return form;
    return nullptr;
}
} // namespace

TEST_F(QtUI, MessageDialogsCarryTheApplicationTitle)
{
    // WhenModal has to be queued before ShowMsgDlg blocks, because its action runs only once the
    // dialog's modal loop turns.
    WhenModal([](QWidget* modal) {
        auto* dlg = dynamic_cast<TMsgDlg*>(modal);
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Обновление клиентской части"));
        EXPECT_EQ(dlg->memMsg->toPlainText(), QStringLiteral("Сервер недоступен."));
        dlg->RowButtons().front()->click();
    });
    // The memo check above expects the message with a period appended to it. With mbOK, the first
    // row button is expected to yield 1.
    EXPECT_EQ(UI().ShowMsgDlg(TMsgDlgType::mtWarning, QStringLiteral("Сервер недоступен"), QString(), mbOK), 1);

    WhenModal([](QWidget* modal) {
        auto* box = dynamic_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->windowTitle(), QStringLiteral("Обновление клиентской части"));
        // The test clicks only the button labelled Нет, so the call must return IDNO and not the
        // value of the first button.
        for (QAbstractButton* b : box->buttons())
            if (b->text() == QStringLiteral("Нет"))
                b->click();
    });
    EXPECT_EQ(UI().MessageBox(QStringLiteral("Продолжить?"), MB_YESNO | MB_ICONQUESTION), IDNO);

    WhenModal([](QWidget* modal) {
        auto* box = dynamic_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        box->buttons().front()->click();
    });
    // With mbOK as the only button, MessageDlg returns 1, the same value ShowMsgDlg gave for its
    // OK above.
    EXPECT_EQ(UI().MessageDlg(QStringLiteral("Готово"), TMsgDlgType::mtInformation, mbOK), 1);
}

TEST_F(QtUI, ExceptionsAndErrorLists)
{
    WhenModal([](QWidget* modal) {
        auto* dlg = dynamic_cast<TMsgDlg*>(modal);
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->Info(), QStringLiteral("подробно"));
        dlg->btnOk->click();
    });
    UI().ShowException(ENError(QStringLiteral("Сбой"), QStringLiteral("подробно")));

    WhenModal([](QWidget* modal) {
        auto* dlg = dynamic_cast<TNErrorDlg*>(modal);
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Обновление клиентской части"));
        dlg->btnYesToAll->click();
    });
    // Clicking "yes to all" while both ignore flags are true is expected to return 14.
    EXPECT_EQ(UI().ShowErrorList(QString(), QStringLiteral("Лимит"), QString(), true, true), 14);
}

TEST_F(QtUI, StatusAndProgressWindows)
{
    // With sfCancelButton alone, the cancel button shows and the background button stays hidden.
    // Resetting the pointer drops the test's reference before the progress window is made.
    IStatusFormPtr status = UI().CreateStatusForm(sfCancelButton);
    auto* adapter = dynamic_cast<TStatusFormAdapter*>(status.get());
    ASSERT_NE(adapter, nullptr);
    status->Show();
    EXPECT_TRUE(adapter->Form()->btnCancel->isVisible());
    EXPECT_FALSE(adapter->Form()->btnBackground->isVisible());
    status.reset();

    auto progress = UI().CreateProgressWindow();
    progress->SetCaption(QStringLiteral("Обновление"));
    progress->SetMax(2);
    progress->Show();
    TProgForm* form = VisibleProgForm();
    ASSERT_NE(form, nullptr);
    progress->SetStatus(QStringLiteral("Копирование"));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Обновление"));
    EXPECT_EQ(form->StatusLabel->text(), QStringLiteral("Копирование"));
    // After SetMax(2), a single SetStatus call moves the bar from 0 to 1.
    EXPECT_EQ(form->ProgressBar->value(), 1);
    progress->Hide();
    EXPECT_EQ(VisibleProgForm(), nullptr);
}

TEST(QtUserInterfaceKeepAlive, LetsEventsRunAtMostEveryKeepAliveMs)
{
    // The subclass counts the ProcessMessages calls that KeepAlive makes, then passes each call on
    // to the base class.
    struct TCounting : QtUserInterface {
        int Runs = 0;
        void ProcessMessages() override
        {
            ++Runs;
            QtUserInterface::ProcessMessages();
        }
    } ui;
    bool ran = false;
    // This zero-millisecond timer only fires if some KeepAlive call let queued events run.
    QTimer::singleShot(0, [&] { ran = true; });
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 5000; ++i)
        ui.KeepAlive();
    const qint64 spent = clock.elapsed();
    // The first step at once, then once per period at most.
    EXPECT_TRUE(ran);
    EXPECT_GE(ui.Runs, 1);
    // Integer division bounds the count. For example, 5000 calls in 120 ms with a period of 50
    // would allow at most 1 + 2 = 3 runs.
    EXPECT_LE(ui.Runs, 1 + spent / IUserInterface::KeepAliveMs);
    // A step after a quiet stretch lets them run at once.
    QThread::msleep(IUserInterface::KeepAliveMs + 5);
    // After the sleep, the period has passed, so this one call must run events exactly once more.
    const int before = ui.Runs;
    ui.KeepAlive();
    EXPECT_EQ(ui.Runs, before + 1);
}
