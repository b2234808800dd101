/*
 * Tests the modal state a status form enters with setModal and leaves with unsetModal. While it
 * lasts, the visible windows other than the form are taken over and counted per window in
 * TModalHook, and unsetModal releases them again. Each test makes windows with MainWindow, creates
 * forms through CreateStatusForm and reaches the concrete form through FormOf. The fixture's
 * TearDown expects the modal level back at zero, so each test must undo every setModal it makes.
 * The cases cover nesting, a repeated unset, windows destroyed in between and freeing the form
 * while it is modal.
 */
#include "ui/ModalHook.h"
#include "ui/StatusForm.h"
#include "ui/tests/support/QtApp.h"

#include <QApplication>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>
#include <memory>

namespace {
TStatusForm* FormOf(const IStatusFormPtr& intf)
{
    // static_cast does no runtime check, so this only works for interface pointers that really
    // wrap a TStatusFormAdapter.
    return static_cast<TStatusFormAdapter*>(intf.get())->Form();
}

std::unique_ptr<QWidget> MainWindow(int x)
{
    auto w = std::make_unique<QWidget>();
    // Only x varies, so two windows made at 10 and 300 don't overlap: the first ends at 10 + 200 =
    // 210.
    w->setGeometry(x, 100, 200, 150);
    w->show();
    // Waits until the window is on screen before any setModal; the never-shown widget in the first
    // test stays untouched, unlike these windows.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    return w;
}

class ModalState : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(TModalHook::ModalLevel(), 0); }
};
} // namespace

TEST_F(ModalState, TakesOverVisibleWindowsUntilUnset)
{
    auto main = MainWindow(10);
    // Never shown, so setModal must leave it alone.
    QWidget hidden;
    IStatusFormPtr status = CreateStatusForm(1);
    TStatusForm* form = FormOf(status);

    status->setModal();
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->InModalState());
    EXPECT_EQ(TModalHook::ModalLevel(), 1);
    // One modal state gives main a count of 1.
    EXPECT_EQ(TModalHook::UpdateCount(main.get()), 1);
    EXPECT_FALSE(TModalHook::IsTakenOver(&hidden));
    EXPECT_FALSE(TModalHook::IsTakenOver(form)) << "the form's own buttons stay usable";

    // The baseline is read first, so only the two moves below are checked for raising the flash
    // count.
    const int flashes = TModalHook::Instance().FlashCount();
    QTest::mouseMove(main->windowHandle(), QPoint(50, 50));
    QTest::mouseMove(main->windowHandle(), QPoint(60, 60));
    EXPECT_GT(TModalHook::Instance().FlashCount(), flashes);

    // Close only sets the result while the modal state lasts.
    status->Close();
    EXPECT_EQ(form->ModalResult(), 8);
    EXPECT_TRUE(form->isVisible());

    status->unsetModal();
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(TModalHook::IsTakenOver(main.get()));
    // Releasing removes the UpdateCount property rather than leaving it at zero.
    EXPECT_FALSE(main->property("UpdateCount").isValid());
    const int after = TModalHook::Instance().FlashCount();
    QTest::mouseMove(main->windowHandle(), QPoint(70, 70));
    // Once released, moves over main no longer raise the flash count.
    EXPECT_EQ(TModalHook::Instance().FlashCount(), after);
}

TEST_F(ModalState, TitleBarCannotMoveOrCloseTakenWindows)
{
    auto main = MainWindow(10);
    const QRect before = main->geometry();
    IStatusFormPtr status = CreateStatusForm(1);
    status->setModal();

    // Moves and resizes asked for through the window handle are undone while main is taken over,
    // and a close request leaves it visible.
    main->windowHandle()->setPosition(before.topLeft() + QPoint(40, 30));
    main->windowHandle()->resize(before.size() + QSize(50, 50));
    Settle();
    EXPECT_EQ(main->geometry(), before);
    main->windowHandle()->close();
    Settle();
    EXPECT_TRUE(main->isVisible());

    status->unsetModal();
    main->windowHandle()->setPosition(before.topLeft() + QPoint(40, 30));
    Settle();
    // After release the same move sticks, and the close below now hides the window.
    EXPECT_EQ(main->windowHandle()->position(), before.topLeft() + QPoint(40, 30));
    main->windowHandle()->close();
    Settle();
    EXPECT_FALSE(main->isVisible());
}

TEST_F(ModalState, NestedStatesReleaseInReverseOrder)
{
    auto main = MainWindow(10);
    IStatusFormPtr outer = CreateStatusForm(1);
    IStatusFormPtr inner = CreateStatusForm(1);
    outer->setModal();
    inner->setModal();
    // Each nested setModal adds one to main: 2 after two states. The outer form was visible when
    // the inner state began, so it is taken over once.
    EXPECT_EQ(TModalHook::UpdateCount(main.get()), 2);
    EXPECT_EQ(TModalHook::UpdateCount(FormOf(outer)), 1);
    EXPECT_EQ(TModalHook::ModalLevel(), 2);

    inner->unsetModal();
    EXPECT_EQ(TModalHook::UpdateCount(main.get()), 1);
    // Releasing the inner state drops main back to 1 and frees the outer form, whose only count
    // came from the inner state.
    EXPECT_FALSE(TModalHook::IsTakenOver(FormOf(outer)));
    outer->unsetModal();
    // After the last release no widget keeps the property, including the inner form, which was
    // never taken over.
    for (QWidget* w : {main.get(), static_cast<QWidget*>(FormOf(outer)), static_cast<QWidget*>(FormOf(inner))})
        EXPECT_FALSE(w->property("UpdateCount").isValid());
    EXPECT_EQ(TModalHook::ModalLevel(), 0);
}

TEST_F(ModalState, SecondUnsetDoesNothing)
{
    auto main = MainWindow(10);
    IStatusFormPtr a = CreateStatusForm(1);
    IStatusFormPtr b = CreateStatusForm(1);
    a->setModal();
    b->setModal();
    b->unsetModal();
    // A repeated unset must not count down again: level and main's count stay at what a alone
    // gave.
    b->unsetModal();
    EXPECT_EQ(TModalHook::ModalLevel(), 1);
    EXPECT_EQ(TModalHook::UpdateCount(main.get()), 1);
    a->unsetModal();
}

TEST_F(ModalState, WindowsDestroyedMeanwhileAreSkipped)
{
    auto main = MainWindow(10);
    auto other = MainWindow(300);
    IStatusFormPtr status = CreateStatusForm(1);
    status->setModal();
    // Both shown windows were recorded in the form's list.
    EXPECT_EQ(FormOf(status)->WindowList().size(), 2u);
    // Destroyed while taken over: unsetModal must skip it and still clear the whole list.
    other.reset();
    status->unsetModal();
    EXPECT_FALSE(TModalHook::IsTakenOver(main.get()));
    EXPECT_TRUE(FormOf(status)->WindowList().empty());
}

TEST_F(ModalState, FreeingTheStatusWindowReleasesTheWindows)
{
    auto main = MainWindow(10);
    {
        IStatusFormPtr status = CreateStatusForm(1);
        status->setModal();
        EXPECT_TRUE(TModalHook::IsTakenOver(main.get()));
    }
    EXPECT_FALSE(TModalHook::IsTakenOver(main.get()));
}

TEST_F(ModalState, WithoutOtherWindowsTheStateStillEnds)
{
    // No other window exists here, yet the state must still be entered and left.
    IStatusFormPtr status = CreateStatusForm(1);
    status->setModal();
    EXPECT_TRUE(FormOf(status)->InModalState());
    status->unsetModal();
    EXPECT_FALSE(FormOf(status)->InModalState());
    EXPECT_FALSE(FormOf(status)->isVisible());
}
