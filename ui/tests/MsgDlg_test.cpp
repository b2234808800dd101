/*
 * Tests TMsgDlg: how it rewrites the message, sizes itself against the screen and work area, lays
 * out and captions its button row, and turns buttons and keys into modal results. It also covers
 * opening and closing the details panel, copying text and turning exceptions into a message and
 * details. Laid builds a dialog through the setters and Init without running it, for layout
 * checks. Answer runs the static ShowDlg path and uses WhenModal to act on the dialog once it is
 * modal, so the returned result can be checked.
 */
#include "common/ENError.h"
#include "platform/Exceptions.h"
#include "common/UserInterface.h"
#include "ui/MsgDlg.h"
#include "ui/ReadOnlyMemo.h"
#include "ui/UiHelpers.h"
#include "ui/tests/support/QtApp.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {
std::unique_ptr<TMsgDlg> Laid(TMsgDlgType type, const QString& msg, const QString& info, TMsgDlgButtons buttons)
{
    auto dlg = std::make_unique<TMsgDlg>();
    dlg->SetDlgType(type);
    dlg->SetDlgMessage(msg);
    dlg->SetInfo(info);
    dlg->SetDlgBtns(buttons);
    // Init is called last, after type, text, details and buttons are set; the tests read the
    // layout right after it.
    dlg->Init();
    return dlg;
}

// Shows the dialog as the program does and lets act answer it.
int Answer(TMsgDlgType type, const QString& msg, const QString& info, TMsgDlgButtons buttons,
           std::function<void(TMsgDlg*)> act)
{
    // ShowDlg does not return until the dialog closes, so the callback is registered first and act
    // has to end the dialog.
    WhenModal([act](QWidget* modal) {
        auto* dlg = dynamic_cast<TMsgDlg*>(modal);
        ASSERT_NE(dlg, nullptr);
        // Lets the dialog finish its layout before act looks at sizes or clicks.
        Settle();
        act(dlg);
    });
    return TMsgDlg::ShowDlg(type, nullptr, msg, info, buttons);
}

QString LongText(int words)
{
    QString text;
    for (int i = 0; i < words; ++i)
        text += QStringLiteral("обновление%1 ").arg(i);
    return text.trimmed();
}
} // namespace

TEST(MsgDlg, MessageEndsInAStop)
{
    // From the table: a message that already ends in ! or ? is kept, and surrounding whitespace
    // and control characters are stripped before a full stop is added. An empty or blank error
    // becomes Ошибка. while an empty warning stays empty.
    struct Case {
        TMsgDlgType Type;
        QString In;
        QString Shown;
    } cases[] = {
        {TMsgDlgType::mtError, QStringLiteral("Ошибка сервера"), QStringLiteral("Ошибка сервера.")},
        {TMsgDlgType::mtInformation, QStringLiteral("Готово!"), QStringLiteral("Готово!")},
        {TMsgDlgType::mtConfirmation, QStringLiteral("Продолжить?"), QStringLiteral("Продолжить?")},
        {TMsgDlgType::mtWarning, QStringLiteral(" \t Файл занят.\r\n\x01"), QStringLiteral("Файл занят.")},
        {TMsgDlgType::mtError, QString(), QStringLiteral("Ошибка.")},
        {TMsgDlgType::mtError, QStringLiteral(" \r\n "), QStringLiteral("Ошибка.")},
        {TMsgDlgType::mtWarning, QString(), QString()},
    };
    for (const Case& c : cases) {
        auto dlg = Laid(c.Type, c.In, QString(), mbOK);
        EXPECT_EQ(dlg->memMsg->toPlainText(), c.Shown) << c.In.toStdString();
    }
}

TEST(MsgDlg, ShortWarningIsNarrowAndCentred)
{
    auto dlg = Laid(TMsgDlgType::mtWarning, QStringLiteral("Файл не найден"), QString(), mbOK);
    dlg->show();
    Settle();
    // Measured on the text as shown, with the added stop.
    const QRect r = Measure(dlg->memMsg->font(), QStringLiteral("Файл не найден."), 0);
    EXPECT_LT(dlg->width(), 429);
    EXPECT_EQ(dlg->memMsg->lineWrapMode(), QTextEdit::NoWrap);
    EXPECT_EQ(dlg->memMsg->width(), r.width() + 4);
    // The text is centred vertically in 60: a 16-pixel line gives a top margin of (60 - 16) / 2 =
    // 22.
    EXPECT_EQ(dlg->memMsg->Margins().top(), (60 - r.height()) / 2);
    EXPECT_EQ(dlg->memMsg->document()->defaultTextOption().alignment(), Qt::AlignHCenter);
    EXPECT_FALSE(dlg->DetailsLayout());
    EXPECT_EQ(dlg->minimumSize(), dlg->maximumSize()) << "single border: not resizable";
    EXPECT_EQ(dlg->height(), 60 + 27);
    EXPECT_EQ(dlg->windowTitle(), ApplicationTitle());

    ASSERT_EQ(dlg->RowButtons().size(), 1u);
    QPushButton* ok = dlg->RowButtons().front();
    // The caption is Cyrillic О plus Latin K; the next two lines pin each letter, so a retyped
    // caption fails.
    EXPECT_EQ(ok->text(), QStringLiteral("ОK"));
    EXPECT_EQ(ok->text().at(0).unicode(), 0x041E) << "Cyrillic О";
    EXPECT_EQ(ok->text().at(1), QLatin1Char('K'));
    EXPECT_TRUE(ok->isDefault());
    // A 1-pixel tolerance allows for integer halving of widths.
    const int centre = ok->mapTo(dlg.get(), ok->rect().center()).x();
    EXPECT_LE(std::abs(centre - dlg->width() / 2), 1);
}

TEST(MsgDlg, EnterPressesTheDefaultButton)
{
    const int result = Answer(TMsgDlgType::mtWarning, QStringLiteral("Внимание"), QString(), mbOK,
                              [](TMsgDlg* dlg) { QTest::keyClick(dlg->memMsg, Qt::Key_Return); });
    EXPECT_EQ(result, 1);
}

TEST(MsgDlg, LongMessageWrapsAtHalfTheScreen)
{
    const QString text = LongText(40);
    auto dlg = Laid(TMsgDlgType::mtInformation, text, QString(), mbOK);
    // chrome = 429 - 379 = 50. On a 1920-wide screen the text may take 960 - 50 = 910 pixels, and
    // the dialog is the measured width plus 60.
    const int chrome = 429 - (429 - 42 - 8);
    const int maxText = ScreenRect().width() / 2 - chrome;
    const QRect r = Measure(dlg->memMsg->font(), text + QLatin1Char('.'), maxText);
    EXPECT_EQ(dlg->memMsg->lineWrapMode(), QTextEdit::WidgetWidth);
    EXPECT_EQ(dlg->width(), r.width() + chrome + 10);
    EXPECT_LE(dlg->width(), ScreenRect().width() / 2 + 10);
    EXPECT_EQ(dlg->memMsg->height(), r.height()) << "the top panel grows to the text";
    EXPECT_EQ(dlg->memMsg->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

TEST(MsgDlg, OneEndlessWordStillWrapsAtHalfTheScreen)
{
    // A 3000-character word has no break points; the width limit still holds, allowing a scroll
    // bar's width, and the height stays within a third of the work area.
    auto dlg = Laid(TMsgDlgType::mtError, QString(3000, QLatin1Char('x')), QString(), 0);
    EXPECT_LE(dlg->width(), ScreenRect().width() / 2 + 10 + ScrollBarExtent());
    EXPECT_LE(dlg->height(), WorkArea().height() / 3);
}

TEST(MsgDlg, TallMessageGetsAScrollBar)
{
    auto dlg = Laid(TMsgDlgType::mtInformation, LongText(2000), QString(), mbYes | mbNo);
    // On a 1040-high work area: 1040 / 3 = 346, 346 - 27 - 10 = 309 for the text, and 309 + 8 + 27
    // = 344 for the dialog.
    const int maxHeight = WorkArea().height() / 3 - 27 - 10;
    EXPECT_EQ(dlg->memMsg->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(dlg->memMsg->height(), maxHeight);
    EXPECT_EQ(dlg->height(), maxHeight + 8 + 27);
}

TEST(MsgDlg, ButtonCaptionsAndResults)
{
    struct Case {
        TMsgDlgBtn Button;
        const char* Caption;
        int Result;
    } cases[] = {
        {mbYes, "Да", 6},
        {mbNo, "Нет", 2},
        {mbOK, "ОK", 1},
        {mbCancel, "Нет", 2},
        {mbAbort, "Отмена", 3},
        {mbRetry, "Повторить", 4},
        {mbIgnore, "Игнорировать", 5},
        {mbAll, "Все", 12},
        {mbNoToAll, "Нет для всех", 13},
        {mbYesToAll, "Да для всех", 14},
        {mbClose, "Закрыть", 8},
    };
    for (const Case& c : cases) {
        const int result =
            Answer(TMsgDlgType::mtConfirmation, QStringLiteral("Вопрос?"), QString(), c.Button, [&](TMsgDlg* dlg) {
                ASSERT_EQ(dlg->RowButtons().size(), 1u);
                QPushButton* b = dlg->RowButtons().front();
                EXPECT_EQ(b->text(), QString::fromUtf8(c.Caption));
                // The minimum width is 70 scaled for the dialog.
                EXPECT_GE(b->width(), Scale(dlg, 70));
                QTest::mouseClick(b, Qt::LeftButton);
            });
        EXPECT_EQ(result, c.Result) << c.Caption;
    }
}

TEST(MsgDlg, RowIsCentredInSetOrderAndFitsTheDialog)
{
    // The expected captions list the row from left to right, with a scaled 10 between neighbours.
    auto dlg = Laid(TMsgDlgType::mtConfirmation, QStringLiteral("Да?"), QString(),
                    mbYes | mbNo | mbCancel | mbRetry | mbNoToAll | mbYesToAll);
    const auto& row = dlg->RowButtons();
    ASSERT_EQ(row.size(), 6u);
    const char* order[] = {"Да", "Нет", "Нет", "Повторить", "Нет для всех", "Да для всех"};
    for (size_t i = 0; i < row.size(); ++i) {
        EXPECT_EQ(row[i]->text(), QString::fromUtf8(order[i]));
        if (i > 0) {
            EXPECT_EQ(row[i]->x(), row[i - 1]->x() + row[i - 1]->width() + Scale(dlg.get(), 10));
        }
    }
    EXPECT_GE(row.front()->x(), 0);
    EXPECT_LE(row.back()->geometry().right(), dlg->width());
    // geometry().right() is x + width - 1, so the right gap is width - right - 1; both gaps must
    // match within 1.
    EXPECT_LE(std::abs(row.front()->x() - (dlg->width() - row.back()->geometry().right() - 1)), 1);
}

TEST(MsgDlg, EscapeGivesCancelOrTheAbortButton)
{
    auto escape = [](TMsgDlg* dlg) { QTest::keyClick(dlg->memMsg, Qt::Key_Escape); };
    // Escape gives 2 with Yes/No and 3 when Abort is in the set.
    EXPECT_EQ(Answer(TMsgDlgType::mtConfirmation, QStringLiteral("?"), QString(), mbYes | mbNo, escape), 2);
    EXPECT_EQ(Answer(TMsgDlgType::mtConfirmation, QStringLiteral("?"), QString(), mbRetry | mbAbort, escape), 3);
    // Help has no result: the dialog stays until Escape.
    EXPECT_EQ(Answer(TMsgDlgType::mtInformation, QStringLiteral("?"), QString(), mbHelp,
                     [](TMsgDlg* dlg) {
                         // Clicking Help must not close the dialog.
                         QTest::mouseClick(dlg->RowButtons().front(), Qt::LeftButton);
                         EXPECT_TRUE(dlg->isVisible());
                         QTest::keyClick(dlg, Qt::Key_Escape);
                     }),
              2);
}

TEST(MsgDlg, ErrorDetailsOpenAndClose)
{
    const int result =
        Answer(TMsgDlgType::mtError, QStringLiteral("Ошибка сервера"), QStringLiteral("Код 901\nМетод job_process"), 0,
               [](TMsgDlg* dlg) {
                   // An error with details and an empty set uses the details layout: its own OK
                   // and >> buttons, the main row hidden, the panel closed.
                   EXPECT_TRUE(dlg->DetailsLayout());
                   EXPECT_TRUE(dlg->pnlInfoBtns->isVisible());
                   EXPECT_FALSE(dlg->pnlButtons->isVisible());
                   EXPECT_FALSE(dlg->pnlInfo->isVisible());
                   EXPECT_TRUE(dlg->btnOk->isDefault());
                   EXPECT_EQ(dlg->btnInfo->text(), QStringLiteral(">>"));
                   EXPECT_TRUE(dlg->btnInfo->isEnabled());
                   const int collapsed = dlg->height();
                   // The closed dialog can grow only in width, starting from its initial width.
                   EXPECT_EQ(dlg->InitWidth(), dlg->width());
                   EXPECT_EQ(dlg->minimumWidth(), dlg->InitWidth());
                   EXPECT_EQ(dlg->maximumWidth(), QWIDGETSIZE_MAX) << "resizable in width";
                   EXPECT_EQ(dlg->minimumHeight(), dlg->maximumHeight()) << "not in height while closed";

                   QTest::mouseClick(dlg->btnInfo, Qt::LeftButton);
                   EXPECT_TRUE(dlg->pnlInfo->isVisible());
                   EXPECT_EQ(dlg->btnInfo->text(), QStringLiteral("<<"));
                   EXPECT_GT(dlg->height(), collapsed);
                   EXPECT_EQ(dlg->height(), collapsed + dlg->pnlInfo->height());
                   EXPECT_EQ(dlg->maximumHeight(), QWIDGETSIZE_MAX);
                   // While open, the minimum height is the top panel plus half the details panel,
                   // capped at 100: a 300-high panel gives 100 + top, a 120-high one 60 + top.
                   EXPECT_EQ(dlg->minimumHeight(), std::min(dlg->pnlInfo->height() / 2, 100) + dlg->pnlTop->height());
                   EXPECT_EQ(dlg->memInfo->toPlainText(), QStringLiteral("Код 901\nМетод job_process"));

                   QTest::mouseClick(dlg->btnInfo, Qt::LeftButton);
                   EXPECT_FALSE(dlg->pnlInfo->isVisible());
                   EXPECT_EQ(dlg->btnInfo->text(), QStringLiteral(">>"));
                   EXPECT_EQ(dlg->height(), collapsed);
                   QTest::mouseClick(dlg->btnOk, Qt::LeftButton);
               });
    EXPECT_EQ(result, 1);
}

TEST(MsgDlg, DetailsLayoutChoice)
{
    // An error uses the details layout even with mbYes and no details; information uses it with
    // details and no buttons, but not once mbOK is given.
    EXPECT_TRUE(Laid(TMsgDlgType::mtError, QStringLiteral("x"), QString(), mbYes)->DetailsLayout());
    EXPECT_TRUE(Laid(TMsgDlgType::mtInformation, QStringLiteral("x"), QStringLiteral("d"), 0)->DetailsLayout());
    EXPECT_FALSE(Laid(TMsgDlgType::mtInformation, QStringLiteral("x"), QStringLiteral("d"), mbOK)->DetailsLayout());
    // Without details the show-info action is disabled.
    EXPECT_FALSE(Laid(TMsgDlgType::mtError, QStringLiteral("x"), QString(), 0)->actShowInfo->isEnabled());
    auto none = Laid(TMsgDlgType::mtWarning, QStringLiteral("x"), QString(), 0);
    EXPECT_TRUE(none->pnlButtons->isHidden()) << "an empty set hides the row";
}

TEST(MsgDlg, LongDetailsAreCappedAtAThirdOfTheWorkArea)
{
    QString details;
    // 500 lines, far more than the cap allows.
    for (int i = 0; i < 500; ++i)
        details += QStringLiteral("строка подробностей %1\n").arg(i);
    auto dlg = Laid(TMsgDlgType::mtError, QStringLiteral("Ошибка"), details, 0);
    dlg->show();
    Settle();
    dlg->btnInfo->click();
    // The opened panel is capped at a third of the work area less 10.
    EXPECT_EQ(dlg->pnlInfo->height(), WorkArea().height() / 3 - 10);
}

TEST(MsgDlg, CtrlCCopiesMessageAndDetails)
{
    Answer(TMsgDlgType::mtError, QStringLiteral("Ошибка сервера"), QStringLiteral("Подробности\r\nещё"), 0,
           [](TMsgDlg* dlg) {
               QApplication::clipboard()->clear();
               dlg->memMsg->setFocus();
               QTest::keyClick(dlg->memMsg, Qt::Key_C, Qt::ControlModifier);
               // The copy joins the message, with its added stop, and the details with CRLF.
               EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Ошибка сервера.\r\nПодробности\r\nещё"));
               QTest::keyClick(dlg, Qt::Key_Escape);
           });
}

TEST(MsgDlg, NoCaretInTheTextBoxes)
{
    auto dlg = Laid(TMsgDlgType::mtError, QStringLiteral("Ошибка"), QStringLiteral("d"), 0);
    // Read-only and not keyboard-selectable, so neither memo shows a caret.
    for (TReadOnlyMemo* memo : {dlg->memMsg, dlg->memInfo}) {
        EXPECT_TRUE(memo->isReadOnly());
        EXPECT_FALSE(memo->textInteractionFlags() & Qt::TextSelectableByKeyboard);
    }
}

TEST(MsgDlg, ExceptionTexts)
{
    struct Case {
        const char* Name;
        std::function<void()> Raise;
        QString Msg;
        QString Info;
    } cases[] = {
        {"automation XML",
         [] {
             throw EOleSysError(QStringLiteral("<ERROR><MESSAGE><![CDATA[Нет связи]]></MESSAGE>"
                                               "<ALTERMSG><![CDATA[строка 1\nстрока 2]]></ALTERMSG></ERROR>"),
                                -1);
         },
         QStringLiteral("Нет связи"), QStringLiteral("строка 1\r\nстрока 2")},
        {"automation plain text", [] { throw EOleSysError(QStringLiteral("Класс не зарегистрирован"), -1); },
         QStringLiteral("Класс не зарегистрирован"), QString()},
        {"application error", [] { throw ENError(QStringLiteral("Сбой\nзадачи"), QStringLiteral("подробно")); },
         QStringLiteral("Сбой\r\nзадачи"), QStringLiteral("подробно")},
        {"other", [] { throw EConvertError(QStringLiteral("'x' is not a valid integer value")); },
         QStringLiteral("'x' is not a valid integer value"), QString()},
    };
    for (const Case& c : cases) {
        try {
            c.Raise();
        } catch (const std::exception& e) {
            QString msg;
            QString info;
            TMsgDlg::ExceptionTexts(e, msg, info);
            EXPECT_EQ(msg, c.Msg) << c.Name;
            EXPECT_EQ(info, c.Info) << c.Name;
        }
    }
}

TEST(MsgDlg, ShowExceptionShowsAnErrorDialog)
{
    bool shown = false;
    // The callback also records that a dialog appeared at all.
    WhenModal([&](QWidget* modal) {
        auto* dlg = dynamic_cast<TMsgDlg*>(modal);
        ASSERT_NE(dlg, nullptr);
        shown = true;
        EXPECT_EQ(dlg->DlgType(), TMsgDlgType::mtError);
        // The message gets the added stop, while Info keeps the details text unchanged.
        EXPECT_EQ(dlg->memMsg->toPlainText(), QStringLiteral("Сбой задачи."));
        EXPECT_EQ(dlg->Info(), QStringLiteral("подробно"));
        dlg->btnOk->click();
    });
    TMsgDlg::ShowException(nullptr, ENError(QStringLiteral("Сбой задачи"), QStringLiteral("подробно")));
    EXPECT_TRUE(shown);

    // The silent abort shows nothing (a dialog would hang here).
    TMsgDlg::ShowException(nullptr, EAbort());
}
