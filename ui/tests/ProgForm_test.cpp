#include "ui/ProgForm.h"
#include "ui/tests/support/QtApp.h"

#include <QLabel>
#include <QProgressBar>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

TEST(ProgForm, LayoutAndTexts)
{
    TProgForm form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Подготовка к запуску ТАВ2"));
    EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(form.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(form.StatusLabel->text(), QStringLiteral("Очищение кешированных данных..."));
    // Designed at 120 pixels per inch, shown at 96.
    ASSERT_EQ(form.logicalDpiX(), 96);
    EXPECT_EQ(form.size(), QSize(392, 46));
    EXPECT_EQ(form.Image1->geometry(), QRect(8, 8, 32, 32));
    EXPECT_FALSE(form.Image1->pixmap().isNull());
    EXPECT_EQ(form.ProgressBar->geometry(), QRect(47, 27, 340, 13));
}

TEST(ProgForm, SetStatusStepsAndStartsOver)
{
    TProgForm form;
    form.ProgressBar->setMaximum(3);
    form.show();
    const int expected[] = {1, 2, 3, 0, 1};
    for (int value : expected) {
        form.SetStatus(QStringLiteral("Шаг %1").arg(value));
        EXPECT_EQ(form.ProgressBar->value(), value);
        EXPECT_EQ(form.StatusLabel->text(), QStringLiteral("Шаг %1").arg(value));
    }
}

TEST(ProgForm, SetStatusProcessesPendingEvents)
{
    TProgForm form;
    bool ran = false;
    QMetaObject::invokeMethod(
        &form, [&] { ran = true; }, Qt::QueuedConnection);
    form.SetStatus(QStringLiteral("Копирование"));
    EXPECT_TRUE(ran);
}

TEST(ProgForm, StaysUntilItsCallerHidesIt)
{
    TProgForm form;
    form.show();
    // A stray Escape, or a close of its window, hides nothing.
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_TRUE(form.isVisible());
    form.windowHandle()->close();
    EXPECT_TRUE(form.isVisible());
    form.hide();
    EXPECT_FALSE(form.isVisible());
}

TEST(ProgForm, IsNotResizable)
{
    TProgForm form;
    EXPECT_EQ(form.minimumSize(), form.size());
    EXPECT_EQ(form.maximumSize(), form.size());
}

TEST(ProgForm, StatusTextLeavesTheBar)
{
    TProgForm form;
    form.ProgressBar->setMaximum(3);
    form.SetStatus(QStringLiteral("Копируется файл: \\a.bin"));
    bool ran = false;
    QMetaObject::invokeMethod(
        &form, [&] { ran = true; }, Qt::QueuedConnection);
    form.SetStatusText(QStringLiteral("Копируется файл: \\b.bin (1 из 2 МБ)"));
    EXPECT_EQ(form.StatusLabel->text(), QStringLiteral("Копируется файл: \\b.bin (1 из 2 МБ)"));
    EXPECT_EQ(form.ProgressBar->value(), 1);
    EXPECT_TRUE(ran);
}
