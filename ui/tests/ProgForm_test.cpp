#include "ui/ProgForm.h"
#include "ui/tests/support/QtApp.h"

#include <QElapsedTimer>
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
    // A server's file name such as "\\<b>x</b>.dll" is shown as written.
    EXPECT_EQ(form.StatusLabel->textFormat(), Qt::PlainText);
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
    // Only the text: its caller lets the events run.
    EXPECT_FALSE(ran);
}

TEST(ProgForm, LabelAndBarArePaintedAtMostEveryRepaintMsTheNewestLast)
{
    const auto text = [](int AKb) { return QStringLiteral("Копируется файл: \\big.bin (%1 КБ)").arg(AKb); };
    // Per chunk (the text, then the events as a download lets them run) and
    // per file (the bar and the text, the events run by SetStatus itself).
    for (const bool steps : {false, true}) {
        TProgForm form;
        form.ProgressBar->setRange(0, 200);
        form.show();
        QApplication::processEvents();
        // What the label and the bar show each time they are painted.
        struct TPaints : QObject {
            QStringList Texts;
            QList<int> Values;
            bool eventFilter(QObject* watched, QEvent* event) override
            {
                if (event->type() != QEvent::Paint)
                    return false;
                if (auto* label = qobject_cast<QLabel*>(watched))
                    Texts << label->text();
                else
                    Values << static_cast<QProgressBar*>(watched)->value();
                return false;
            }
        } paints;
        form.StatusLabel->installEventFilter(&paints);
        form.ProgressBar->installEventFilter(&paints);
        QElapsedTimer clock;
        clock.start();
        for (int i = 1; i <= 200; ++i) {
            if (steps) {
                form.SetStatus(text(i));
                EXPECT_EQ(form.ProgressBar->value(), i);
            } else {
                form.SetStatusText(text(i));
                QApplication::processEvents();
            }
            // They always hold the newest state.
            EXPECT_EQ(form.StatusLabel->text(), text(i));
        }
        const qint64 spent = clock.elapsed();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !paints.Texts.isEmpty() && paints.Texts.last() == text(200); }, 2000));
        // The first state at once, then one paint per period at most.
        EXPECT_EQ(paints.Texts.value(0), text(1)) << steps;
        EXPECT_LE(paints.Texts.size(), 2 + spent / TProgForm::RepaintMs) << steps;
        if (steps) {
            // The bar itself repaints only once a step shows.
            EXPECT_TRUE(QTest::qWaitFor([&] { return !paints.Values.isEmpty() && paints.Values.last() == 200; }, 2000));
            EXPECT_LE(paints.Values.size(), 2 + spent / TProgForm::RepaintMs);
        }
    }
}
