/*
 * Tests TNErrorDlg. It lists entries parsed from a response's ERROR-LIST in a tree and shows
 * ignore buttons according to two flags. Expanded, it shows tabs for the entries, the details text
 * and, when the developer environment variable is set, the response. Made calls Init directly for
 * parsing and layout checks, while ShowDlg runs under WhenModal to check modal results. The
 * fixture clears the developer variable before and after each test, so a test that sets it cannot
 * affect the next.
 */
#include "common/ENError.h"
#include "common/UserInterface.h"
#include "ui/NErrorDlg.h"
#include "ui/ReadOnlyMemo.h"
#include "ui/UiHelpers.h"
#include "ui/tests/support/QtApp.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {
// Mixes element names and flags so one response covers an absent flag, an explicit 1 and an
// explicit 0.
const QString kThree = QStringLiteral("<RESULT><ERROR-LIST>"
                                      "<ERROR><MESSAGE>Первая</MESSAGE></ERROR>"
                                      "<WARNING flags=\"1\"><MESSAGE>Вторая</MESSAGE></WARNING>"
                                      "<ERROR flags=\"0\"><MESSAGE>Третья</MESSAGE></ERROR>"
                                      "</ERROR-LIST></RESULT>");

std::unique_ptr<TNErrorDlg> Made(const QString& response, const QString& message, const QString& exInfo, bool canIgnore,
                                 bool canIgnoreAll)
{
    auto dlg = std::make_unique<TNErrorDlg>();
    dlg->Init(response, message, exInfo, canIgnore, canIgnoreAll);
    return dlg;
}

QImage IconImage(const QIcon& icon)
{
    // Rendered to a fixed size and format so two icons can be compared pixel by pixel.
    return icon.pixmap(24, 24).toImage().convertToFormat(QImage::Format_ARGB32);
}

class DeveloperSwitchOff : public ::testing::Test {
protected:
    void SetUp() override { qunsetenv("developer"); }
    void TearDown() override { qunsetenv("developer"); }
};
using NErrorDlg = DeveloperSwitchOff;
} // namespace

TEST_F(NErrorDlg, ButtonsAndTitleFollowTheIgnoreFlags)
{
    // From the table: CanIgnore alone decides Yes, the cancel caption, which button is default and
    // the title. YesToAll needs both flags, so CanIgnoreAll by itself changes nothing.
    struct Case {
        bool CanIgnore;
        bool CanIgnoreAll;
        bool Yes;
        bool YesToAll;
        const char* Cancel;
        const char* Title;
    } cases[] = {
        {false, false, false, false, "OK", "Ошибки при выполнении операции."},
        {false, true, false, false, "OK", "Ошибки при выполнении операции."},
        {true, false, true, false, "Нет", "Ошибки при выполнении операции. Игнорировать?"},
        {true, true, true, true, "Нет", "Ошибки при выполнении операции. Игнорировать?"},
    };
    for (const Case& c : cases) {
        auto dlg = Made(QString(), QStringLiteral("Ошибка"), QString(), c.CanIgnore, c.CanIgnoreAll);
        dlg->show();
        EXPECT_EQ(dlg->btnYes->isVisible(), c.Yes);
        EXPECT_EQ(dlg->btnYesToAll->isVisible(), c.YesToAll);
        EXPECT_TRUE(dlg->btnCancel->isVisible());
        EXPECT_EQ(dlg->btnCancel->text(), QString::fromUtf8(c.Cancel));
        EXPECT_EQ(dlg->btnCancel->isDefault(), !c.CanIgnore);
        EXPECT_EQ(dlg->panTitleMsg->text(), QString::fromUtf8(c.Title));
        EXPECT_FALSE(dlg->imgIcon->pixmap().isNull());
    }
}

TEST_F(NErrorDlg, ModalResults)
{
    struct Case {
        const char* Name;
        std::function<void(TNErrorDlg*)> Act;
        int Result;
    } cases[] = {
        {"Да", [](TNErrorDlg* d) { QTest::mouseClick(d->btnYes, Qt::LeftButton); }, 6},
        {"Да для всех", [](TNErrorDlg* d) { QTest::mouseClick(d->btnYesToAll, Qt::LeftButton); }, 14},
        {"Нет", [](TNErrorDlg* d) { QTest::mouseClick(d->btnCancel, Qt::LeftButton); }, 2},
        {"Escape", [](TNErrorDlg* d) { QTest::keyClick(d->trvData, Qt::Key_Escape); }, 2},
        {"close", [](TNErrorDlg* d) { d->close(); }, 2},
    };
    for (const Case& c : cases) {
        // c is captured by reference; that holds because the callback runs inside ShowDlg within
        // the same iteration.
        WhenModal([&](QWidget* modal) {
            auto* dlg = dynamic_cast<TNErrorDlg*>(modal);
            ASSERT_NE(dlg, nullptr);
            c.Act(dlg);
        });
        EXPECT_EQ(TNErrorDlg::ShowDlg(kThree, QStringLiteral("x"), QString(), true, true), c.Result) << c.Name;
    }
}

TEST_F(NErrorDlg, ErrorListFillsTheTree)
{
    auto dlg = Made(kThree, QStringLiteral("Общее сообщение"), QString(), true, false);
    ASSERT_EQ(dlg->EntryCount(), 3);
    EXPECT_EQ(dlg->Entry(0).Msg, QStringLiteral("Первая"));
    EXPECT_EQ(dlg->Entry(1).Msg, QStringLiteral("Вторая"));
    EXPECT_EQ(dlg->Entry(2).Msg, QStringLiteral("Третья"));
    EXPECT_EQ(dlg->Entry(0).Flags, 0) << "absent flags count as 0";
    EXPECT_EQ(dlg->Entry(1).Flags, 1);
    EXPECT_EQ(dlg->Entry(2).Flags, 0);
    const QAbstractItemModel* model = dlg->trvData->model();
    // Reads the icon each row shows through DecorationRole.
    auto icon = [&](int row) { return IconImage(model->index(row, 0).data(Qt::DecorationRole).value<QIcon>()); };
    // ERROR rows get the red icon and WARNING rows the yellow one; the next check makes sure the
    // two can be told apart.
    EXPECT_EQ(icon(0), IconImage(RedTriangleIcon()));
    EXPECT_EQ(icon(1), IconImage(YellowTriangleIcon()));
    EXPECT_NE(IconImage(RedTriangleIcon()), IconImage(YellowTriangleIcon()));
    EXPECT_TRUE(dlg->edtResponse->toPlainText().contains(QStringLiteral("ERROR-LIST")));
}

TEST_F(NErrorDlg, ResponsesWithoutAListGiveOneEntry)
{
    struct Case {
        const char* Name;
        QString Response;
        QString ResponseShown;
    } cases[] = {
        {"empty", QString(), QString()},
        {"not XML", QStringLiteral("502 Bad Gateway <html"), QStringLiteral("502 Bad Gateway <html")},
        {"no ERROR-LIST", QStringLiteral("<RESULT>\n  <OTHER/>\n</RESULT>"),
         QStringLiteral("<RESULT><OTHER/></RESULT>")},
    };
    for (const Case& c : cases) {
        for (bool canIgnore : {false, true}) {
            auto dlg = Made(c.Response, QStringLiteral("Сообщение"), QString(), canIgnore, false);
            ASSERT_EQ(dlg->EntryCount(), 1) << c.Name;
            EXPECT_EQ(dlg->Entry(0).Msg, QStringLiteral("Сообщение")) << c.Name;
            EXPECT_EQ(dlg->Entry(0).Flags, canIgnore ? 1 : 0) << c.Name;
            EXPECT_EQ(dlg->edtResponse->toPlainText(), c.ResponseShown) << c.Name;
        }
    }
}

TEST_F(NErrorDlg, ListCaseIgnoredAndAnyElementCounts)
{
    // A lower-case error-list still matches, every child counts whatever its name, and one without
    // MESSAGE gets an empty message. An empty list gives zero entries, not the fallback entry.
    auto dlg = Made(QStringLiteral("<r><error-list><A flags=\"1\"/><B><MESSAGE>b</MESSAGE></B></error-list></r>"),
                    QStringLiteral("m"), QString(), false, false);
    ASSERT_EQ(dlg->EntryCount(), 2);
    EXPECT_EQ(dlg->Entry(0).Msg, QString());
    EXPECT_EQ(dlg->Entry(0).Flags, 1);
    EXPECT_EQ(dlg->Entry(1).Msg, QStringLiteral("b"));
    auto empty = Made(QStringLiteral("<r><ERROR-LIST/></r>"), QStringLiteral("m"), QString(), false, false);
    EXPECT_EQ(empty->EntryCount(), 0);
}

TEST_F(NErrorDlg, MultiLineRowsAreAsHighAsTheirText)
{
    QString longText;
    for (int i = 0; i < 80; ++i)
        longText += QStringLiteral("слово ");
    auto dlg = Made(QStringLiteral("<r><ERROR-LIST><E><MESSAGE>коротко</MESSAGE></E><E><MESSAGE>") + longText +
                        QStringLiteral("</MESSAGE></E></ERROR-LIST></r>"),
                    QStringLiteral("m"), QString(), false, false);
    dlg->show();
    Settle();
    const QAbstractItemModel* model = dlg->trvData->model();
    const int shortRow = dlg->trvData->visualRect(model->index(0, 0)).height();
    const int longRow = dlg->trvData->visualRect(model->index(1, 0)).height();
    // A short row is at least 24 high: a line spacing of 17 gives 24, one of 20 gives 26.
    EXPECT_EQ(shortRow, std::max(24, QFontMetrics(dlg->trvData->font()).lineSpacing() + 6));
    // 480 characters wrap over more than three lines.
    EXPECT_GT(longRow, 3 * QFontMetrics(dlg->trvData->font()).lineSpacing());
}

TEST_F(NErrorDlg, ExpandAndCollapseRememberHeights)
{
    auto dlg = Made(QStringLiteral("<r/>"), QStringLiteral("Ошибка"), QString(), false, false);
    dlg->show();
    Settle();
    // The dialog starts collapsed, with the tab bar hidden and << on the button.
    EXPECT_FALSE(dlg->Expanded());
    EXPECT_TRUE(dlg->pgsData->tabBar()->isHidden());
    EXPECT_EQ(dlg->btnDetails->text(), QStringLiteral("<<"));
    const int fitted = dlg->height();
    EXPECT_EQ(fitted, dlg->minimumHeight()) << "one short row: shrunk to the smallest size";

    QTest::mouseClick(dlg->btnDetails, Qt::LeftButton);
    EXPECT_TRUE(dlg->Expanded());
    EXPECT_EQ(dlg->btnDetails->text(), QStringLiteral(">>"));
    EXPECT_TRUE(dlg->pgsData->isTabVisible(0));
    EXPECT_FALSE(dlg->pgsData->isTabVisible(1)) << "no details";
    EXPECT_FALSE(dlg->pgsData->isTabVisible(2)) << "no developer switch";
    EXPECT_EQ(dlg->pgsData->currentWidget(), dlg->tabError);
    // Expanding sets the height to the larger of a third of the screen and the minimum, and
    // centres the dialog vertically on the screen.
    EXPECT_EQ(dlg->height(), std::max(ScreenRect().height() / 3, dlg->minimumHeight()));
    EXPECT_EQ(dlg->frameGeometry().top(), (ScreenRect().height() - dlg->frameGeometry().height()) / 2);

    // A height the user sets while expanded is remembered.
    dlg->resize(dlg->width(), dlg->height() + 40);
    const int expanded = dlg->height();
    QTest::mouseClick(dlg->btnDetails, Qt::LeftButton);
    EXPECT_FALSE(dlg->Expanded());
    // Collapsing returns to the fitted height, not the expanded one.
    EXPECT_EQ(dlg->height(), fitted);
    QTest::mouseClick(dlg->btnDetails, Qt::LeftButton);
    EXPECT_EQ(dlg->height(), expanded) << "the height the user left it with";
}

TEST_F(NErrorDlg, DetailsAndDeveloperPages)
{
    auto details = Made(QStringLiteral("<r/>"), QStringLiteral("m"), QStringLiteral("подробно"), false, false);
    details->show();
    details->Expand();
    EXPECT_TRUE(details->pgsData->isTabVisible(1));
    EXPECT_EQ(details->pgsData->currentWidget(), details->tabDetails);
    // With details, the details page becomes current and its memo gets focus.
    EXPECT_EQ(details->focusWidget(), details->edtAltMsg);
    EXPECT_FALSE(details->pgsData->isTabVisible(2));

    // The switch affects dialogs made after this line; TearDown clears it again.
    qputenv("developer", "1");
    auto developer = Made(QStringLiteral("<r/>"), QStringLiteral("m"), QString(), false, false);
    developer->Expand();
    EXPECT_TRUE(developer->pgsData->isTabVisible(2));
    EXPECT_EQ(developer->pgsData->tabText(2), QStringLiteral("Ответ сервера"));
    // Even with the switch, an empty response hides the page.
    auto noResponse = Made(QString(), QStringLiteral("m"), QString(), false, false);
    noResponse->Expand();
    EXPECT_FALSE(noResponse->pgsData->isTabVisible(2));
}

TEST_F(NErrorDlg, CtrlCCopiesEntriesAndDetails)
{
    // The middle entry has no MESSAGE, so it copies as an empty line. Entries are joined by CR,
    // and a blank line separates them from the details D.
    auto dlg = Made(QStringLiteral("<r><ERROR-LIST><E><MESSAGE>A</MESSAGE></E><E/><E><MESSAGE>B</MESSAGE></E>"
                                   "</ERROR-LIST></r>"),
                    QStringLiteral("m"), QStringLiteral("D"), true, false);
    dlg->show();
    dlg->trvData->setFocus();
    QApplication::clipboard()->clear();
    QTest::keyClick(dlg->trvData, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("A\r\rB\r\rD"));
    QApplication::clipboard()->clear();
    dlg->Expand();
    QTest::keyClick(dlg->edtAltMsg, Qt::Key_C, Qt::ControlModifier);
    // The details memo copies the same combined text.
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("A\r\rB\r\rD"));
}

TEST_F(NErrorDlg, CtrlASelectsTheWholeMemo)
{
    auto dlg = Made(QStringLiteral("<r/>"), QStringLiteral("m"), QStringLiteral("строка 1\nстрока 2"), false, false);
    dlg->show();
    dlg->Expand();
    QTest::keyClick(dlg->edtAltMsg, Qt::Key_A, Qt::ControlModifier);
    // QTextCursor reports paragraph breaks in a selection as U+2029.
    EXPECT_EQ(dlg->edtAltMsg->textCursor().selectedText(), QStringLiteral("строка 1\u2029строка 2"));
}

TEST_F(NErrorDlg, ShowDlgForAnApplicationError)
{
    ENError plain(QStringLiteral("Сбой"), QStringLiteral("подробно"));
    ENError withParams(QStringLiteral("Сбой"), QStringLiteral("подробно"));
    // One ignore parameter is enough to show YesToAll; in both cases clicking Yes gives 6.
    withParams.AddIgnoreParam(QStringLiteral("E_LIMIT"), QStringLiteral("903"));
    struct Case {
        const ENError* Error;
        bool YesToAll;
    } cases[] = {{&plain, false}, {&withParams, true}};
    for (const Case& c : cases) {
        WhenModal([&](QWidget* modal) {
            auto* dlg = dynamic_cast<TNErrorDlg*>(modal);
            ASSERT_NE(dlg, nullptr);
            EXPECT_EQ(dlg->btnYesToAll->isVisible(), c.YesToAll);
            EXPECT_EQ(dlg->Entry(0).Msg, QStringLiteral("Сбой"));
            EXPECT_EQ(dlg->edtAltMsg->toPlainText(), QStringLiteral("подробно"));
            dlg->btnYes->click();
        });
        EXPECT_EQ(TNErrorDlg::ShowDlg(*c.Error, true), 6);
    }
}
