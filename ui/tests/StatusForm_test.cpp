/*
 * Tests TStatusForm both directly and through the IStatusForm interface that CreateStatusForm
 * returns. It checks the fixed layout at 96 dpi, which flag bits show which buttons, how
 * properties reach the progress bar, and the codes ShowModal returns. Modal tests queue an action
 * with WhenModal before calling ShowModal, so the click or key lands inside the loop. ShowModal is
 * then expected to return 1 for the background button, 2 for cancel or Escape, and 8 for Close.
 * FormOf reaches the widget behind the interface so the tests can inspect it.
 */
#include "ui/ElidedLabel.h"
#include "ui/StatusForm.h"
#include "ui/tests/support/QtApp.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {
// The static_cast assumes that the interface came from CreateStatusForm and holds a
// TStatusFormAdapter. The returned form is only borrowed while intf lives.
TStatusForm* FormOf(const IStatusFormPtr& intf)
{
    return static_cast<TStatusFormAdapter*>(intf.get())->Form();
}
} // namespace

TEST(StatusForm, LayoutAndTexts)
{
    TStatusForm form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Статус"));
    EXPECT_EQ(form.labCaption->text(), QStringLiteral("Выполнение..."));
    EXPECT_TRUE(form.labInfo->text().isEmpty());
    EXPECT_EQ(form.btnBackground->text(), QStringLiteral("Скрыть"));
    EXPECT_EQ(form.btnCancel->text(), QStringLiteral("Отмена"));
    // The pixel geometry below holds only at 96 dpi, so the test stops here if the screen differs.
    ASSERT_EQ(form.logicalDpiX(), 96);
    EXPECT_EQ(form.size(), QSize(471, 141));
    EXPECT_EQ(form.btnBackground->geometry(), QRect(296, 5, 80, 20));
    EXPECT_EQ(form.btnCancel->geometry(), QRect(383, 5, 80, 20));
    EXPECT_EQ(form.ProgressBar->height(), 16);
    EXPECT_EQ(form.labCaption->geometry().top(), 8);
    // bottom() is inclusive, hence the +1. The bar must end 30 + 8 pixels above the 141-pixel
    // height, that is at y 103.
    EXPECT_EQ(form.ProgressBar->geometry().bottom() + 1, 141 - 30 - 8);
}

TEST(StatusForm, FlagsChooseTheButtons)
{
    struct Case {
        int Flags;
        bool Cancel;
        bool Background;
    } cases[] = {{0, false, false}, {1, true, false}, {2, false, true}, {3, true, true}};
    for (const Case& c : cases) {
        IStatusFormPtr status = CreateStatusForm(c.Flags);
        status->Show();
        EXPECT_EQ(FormOf(status)->btnCancel->isVisible(), c.Cancel) << c.Flags;
        EXPECT_EQ(FormOf(status)->btnBackground->isVisible(), c.Background) << c.Flags;
    }
}

TEST(StatusForm, PropertiesGoThroughTheInterface)
{
    IStatusFormPtr status = CreateStatusForm(3);
    status->SetCaption(QStringLiteral("Загрузка"));
    status->SetInfo(QStringLiteral("Файл 3 из 12"));
    status->SetMax(12);
    status->SetPosition(3);
    EXPECT_EQ(status->GetCaption(), QStringLiteral("Загрузка"));
    EXPECT_EQ(status->GetInfo(), QStringLiteral("Файл 3 из 12"));
    // Only SetMax and SetPosition were called, yet progress mode already reads true.
    EXPECT_TRUE(status->GetProgressMode());
    EXPECT_EQ(FormOf(status)->ProgressBar->maximum(), 12);
    EXPECT_EQ(FormOf(status)->ProgressBar->value(), 3);

    status->SetProgressMode(false);
    EXPECT_FALSE(status->GetProgressMode());
    // In marquee mode the bar's maximum is 0, but GetMax still gives 12 and SetPosition is kept.
    // Switching back therefore restores 12 and 5 on the bar.
    EXPECT_EQ(FormOf(status)->ProgressBar->maximum(), 0) << "marquee";
    status->SetPosition(5);
    EXPECT_EQ(status->GetMax(), 12);
    EXPECT_EQ(status->GetPosition(), 5);
    status->SetProgressMode(true);
    EXPECT_EQ(FormOf(status)->ProgressBar->maximum(), 12);
    EXPECT_EQ(FormOf(status)->ProgressBar->value(), 5);
}

TEST(StatusForm, ShowModalResults)
{
    struct Case {
        const char* Name;
        std::function<void(TStatusForm*)> Act;
        int Result;
    } cases[] = {
        {"Скрыть", [](TStatusForm* f) { QTest::mouseClick(f->btnBackground, Qt::LeftButton); }, 1},
        {"Отмена", [](TStatusForm* f) { QTest::mouseClick(f->btnCancel, Qt::LeftButton); }, 2},
        {"Escape", [](TStatusForm* f) { QTest::keyClick(f, Qt::Key_Escape); }, 2},
    };
    for (const Case& c : cases) {
        IStatusFormPtr status = CreateStatusForm(3);
        TStatusForm* form = FormOf(status);
        WhenModal([&](QWidget* modal) {
            ASSERT_EQ(modal, form);
            c.Act(form);
        });
        EXPECT_EQ(status->ShowModal(), c.Result) << c.Name;
        // Whichever way ShowModal ended, the form is hidden afterwards.
        EXPECT_FALSE(form->isVisible()) << c.Name;
    }
}

TEST(StatusForm, CloseEndsTheModalLoopWithClose)
{
    IStatusFormPtr status = CreateStatusForm(0);
    WhenModal([&](QWidget*) {
        // Without a cancel button Escape does nothing.
        QTest::keyClick(FormOf(status), Qt::Key_Escape);
        EXPECT_TRUE(FormOf(status)->isVisible());
        status->Close();
    });
    // Close ends the loop with 8 even though no button is shown.
    EXPECT_EQ(status->ShowModal(), 8);
}

// The job runner hides the window while it handles a result and shows it for
// a redo: the modal loop, the modal state and the buttons carry on.
TEST(StatusForm, HideAndShowInsideShowModalKeepTheModalState)
{
    IStatusFormPtr status = CreateStatusForm(sfCancelButton);
    TStatusForm* form = FormOf(status);
    bool hiddenInState = false;
    bool shownModal = false;
    WhenModal([&](QWidget*) {
        status->Hide();
        Settle();
        // Hide inside ShowModal keeps the modal state. Settle lets posted events run before the
        // check.
        hiddenInState = !form->isVisible() && form->InModalState();
        status->Show();
        // After Show, the form is the active modal widget again, so this nested action finds it
        // and cancels.
        WhenModal([&](QWidget* modal) {
            shownModal = modal == form && form->isVisible() && form->InModalState();
            QTest::mouseClick(form->btnCancel, Qt::LeftButton);
        });
    });
    EXPECT_EQ(status->ShowModal(), 2);
    EXPECT_TRUE(hiddenInState);
    EXPECT_TRUE(shownModal);
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(form->InModalState());

    // Hidden, Close still ends the loop with 8.
    WhenModal([&](QWidget*) {
        // Even while the form is hidden, Close still ends the loop.
        status->Hide();
        status->Close();
    });
    EXPECT_EQ(status->ShowModal(), 8);
}

TEST(StatusForm, ButtonsOutsideTheModalLoopOnlySetTheResult)
{
    IStatusFormPtr status = CreateStatusForm(3);
    status->Show();
    TStatusForm* form = FormOf(status);
    // Outside ShowModal, cancel and Escape only store result 2 and leave the form shown. Close is
    // what hides it.
    QTest::mouseClick(form->btnCancel, Qt::LeftButton);
    QTest::keyClick(form, Qt::Key_Escape);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->ModalResult(), 2);
    status->Close();
    EXPECT_FALSE(form->isVisible());
}

TEST(StatusForm, LongInfoEndsInAnEllipsis)
{
    IStatusFormPtr status = CreateStatusForm(3);
    QString info;
    // Sixty words give more text than the label's height can hold.
    for (int i = 0; i < 60; ++i)
        info += QStringLiteral("слово%1 ").arg(i);
    status->SetInfo(info);
    status->Show();
    const QStringList lines = FormOf(status)->labInfo->VisibleLines();
    ASSERT_FALSE(lines.isEmpty());
    // U+2026 is the ellipsis character. The visible lines must also fit within the label's height.
    EXPECT_TRUE(lines.last().endsWith(QChar(0x2026))) << lines.last().toStdString();
    EXPECT_LE(lines.size() * QFontMetrics(FormOf(status)->labInfo->font()).lineSpacing(),
              FormOf(status)->labInfo->height());

    status->SetInfo(QStringLiteral("Коротко"));
    // After long text, a short one gives back a single whole line with no ellipsis.
    EXPECT_EQ(FormOf(status)->labInfo->VisibleLines(), QStringList{QStringLiteral("Коротко")});
}
