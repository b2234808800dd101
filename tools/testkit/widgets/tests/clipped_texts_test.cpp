// The text check itself: windows built to fit pass, and each way of cutting
// a text off is caught and named.
#include "tools/testkit/widgets/WindowTexts.h"
#include "common/tests/QtPrinters.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

class ClippedTextsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char name[] = "clipped_texts_test";
        static char* argv[] = {name, nullptr};
        qputenv("QT_QPA_PLATFORM", "offscreen");
        if (!QApplication::instance())
            new QApplication(argc, argv);
    }
    void SetUp() override
    {
        window.resize(400, 200);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(11);
        window.setFont(font);
    }
    QWidget window;
};

// "<text> px wide, room <room> px" of a failure line.
struct TWidths {
    int Text = -1;
    int Room = -1;
};
TWidths WidthsOf(const QString& line)
{
    const QRegularExpression re(QStringLiteral(R"(text (\d+) px wide, room (\d+) px)"));
    const auto m = re.match(line);
    return m.hasMatch() ? TWidths{m.captured(1).toInt(), m.captured(2).toInt()} : TWidths{};
}

TEST_F(ClippedTextsTest, LabelFitsAtItsSizeHintAndIsNamedWithBothWidthsWhenNarrower)
{
    auto* label = new QLabel(QStringLiteral("Полный путь"), &window);
    label->setObjectName(QStringLiteral("lblPath"));
    const int need = label->sizeHint().width();
    label->setGeometry(10, 10, need, 20);
    ShowAndSettle(&window);
    EXPECT_TRUE(ClippedTexts(&window).isEmpty()) << ClippedTexts(&window).join('\n').toStdString();

    label->resize(need - 1, 20);
    EXPECT_EQ(ClippedTexts(&window),
              QStringList(QStringLiteral("QLabel lblPath \"Полный путь\": text %1 px wide, room %2 px (widget %2 px)")
                              .arg(need)
                              .arg(need - 1)));
    const auto result = ShowsWholeTexts(QStringLiteral("test window"), &window);
    EXPECT_FALSE(result);
    const QString expected =
        QStringLiteral("test window at scale %1 cuts texts off:\n  QLabel lblPath").arg(window.devicePixelRatioF());
    EXPECT_TRUE(QString::fromStdString(result.message()).startsWith(expected)) << result.message();
}

TEST_F(ClippedTextsTest, ButtonsLeaveTheirIndicatorAndFrameOutOfTheTextsRoom)
{
    auto* radio = new QRadioButton(QStringLiteral("Удаленное соединение"), &window);
    auto* push = new QPushButton(QStringLiteral("Игнорировать"), &window);
    radio->setGeometry(0, 0, radio->sizeHint().width(), 20);
    push->setGeometry(0, 40, push->sizeHint().width(), 24);
    ShowAndSettle(&window);
    EXPECT_TRUE(ClippedTexts(&window).isEmpty()) << ClippedTexts(&window).join('\n').toStdString();

    // As wide as the text alone: the indicator and the frame take their share.
    const QFontMetrics fm(window.font());
    radio->resize(fm.horizontalAdvance(radio->text()), 20);
    push->resize(fm.horizontalAdvance(push->text()), 24);
    const QStringList clipped = ClippedTexts(&window);
    ASSERT_EQ(clipped.size(), 2) << clipped.join('\n').toStdString();
    for (const QString& line : clipped) {
        const TWidths w = WidthsOf(line);
        EXPECT_GT(w.Text, w.Room) << line.toStdString();
        EXPECT_GE(w.Room, 0) << line.toStdString();
    }
    EXPECT_TRUE(clipped[0].startsWith(QStringLiteral("QRadioButton \"Удаленное соединение\": text ")));
    EXPECT_TRUE(clipped[1].startsWith(QStringLiteral("QPushButton \"Игнорировать\": text ")));
}

TEST_F(ClippedTextsTest, ToolButtonShowingTextNeedsItsSizeHint)
{
    auto* tool = new QToolButton(&window);
    tool->setText(QStringLiteral("Копировать"));
    tool->setGeometry(0, 0, tool->sizeHint().width(), 24);
    auto* iconOnly = new QToolButton(&window);
    iconOnly->setText(QStringLiteral("Копировать"));
    iconOnly->setIcon(QIcon(QPixmap(16, 16)));
    iconOnly->setToolButtonStyle(Qt::ToolButtonIconOnly);
    iconOnly->setGeometry(0, 30, 24, 24); // its text is not shown
    ShowAndSettle(&window);
    EXPECT_TRUE(ClippedTexts(&window).isEmpty()) << ClippedTexts(&window).join('\n').toStdString();
    tool->resize(30, 24);
    EXPECT_EQ(
        ClippedTexts(&window),
        QStringList(
            QStringLiteral("QToolButton \"Копировать\": needs %1 px, widget 30 px").arg(tool->sizeHint().width())));
}

TEST_F(ClippedTextsTest, TextUnderASiblingOrPastItsParentIsCaught)
{
    auto* group = new QGroupBox(QStringLiteral("Тип обновления"), &window);
    group->setGeometry(0, 0, 200, 100);
    auto* label = new QLabel(QStringLiteral("Список путей"), group);
    label->setObjectName(QStringLiteral("lblExPathes"));
    label->setGeometry(20, 30, label->sizeHint().width() + 20, 20);
    auto* edit = new QLineEdit(group);
    edit->setObjectName(QStringLiteral("edtExPathes"));
    edit->setGeometry(20 + label->sizeHint().width() - 3, 30, 60, 20);
    ShowAndSettle(&window);
    const QStringList covered = ClippedTexts(&window);
    ASSERT_EQ(covered.size(), 1) << covered.join('\n').toStdString();
    EXPECT_EQ(covered[0], QStringLiteral("QLabel lblExPathes \"Список путей\": text %1 px wide, 3 px of it under "
                                         "QLineEdit edtExPathes")
                              .arg(label->sizeHint().width()));

    edit->move(20 + label->sizeHint().width(), 30);
    EXPECT_TRUE(ClippedTexts(&window).isEmpty()) << ClippedTexts(&window).join('\n').toStdString();

    label->move(200 - label->sizeHint().width() + 5, 30);
    edit->hide(); // hidden widgets neither cover nor count
    const QStringList outside = ClippedTexts(&window);
    ASSERT_EQ(outside.size(), 1) << outside.join('\n').toStdString();
    EXPECT_EQ(outside[0], QStringLiteral("QLabel lblExPathes \"Список путей\": text %1 px wide, %2 px of it inside "
                                         "QGroupBox (200 px wide)")
                              .arg(label->sizeHint().width())
                              .arg(label->sizeHint().width() - 5));
}

TEST_F(ClippedTextsTest, WrappedLabelNeedsTheHeightOfItsLines)
{
    auto* label =
        new QLabel(QStringLiteral("Задание выполняется на сервере, получено 1 200 из 35 000 записей"), &window);
    label->setWordWrap(true);
    const int lineHeight = QFontMetrics(window.font()).height();
    label->setGeometry(0, 0, 120, 6 * lineHeight);
    ShowAndSettle(&window);
    EXPECT_TRUE(ClippedTexts(&window).isEmpty()) << ClippedTexts(&window).join('\n').toStdString();
    label->resize(120, lineHeight);
    const QStringList clipped = ClippedTexts(&window);
    ASSERT_EQ(clipped.size(), 1);
    EXPECT_TRUE(clipped[0].contains(QStringLiteral(" px high, room %1 px (widget %1 px)").arg(lineHeight)))
        << clipped[0].toStdString();
}

TEST_F(ClippedTextsTest, GroupBoxTitleAndHiddenWidgets)
{
    auto* group = new QGroupBox(QStringLiteral("Компоненты"), &window);
    group->setGeometry(0, 0, 200, 60);
    auto* hidden = new QPushButton(QStringLiteral("Да для всех"), &window);
    hidden->setGeometry(0, 100, 10, 20);
    hidden->hide();
    ShowAndSettle(&window);
    EXPECT_TRUE(ClippedTexts(&window).isEmpty()) << ClippedTexts(&window).join('\n').toStdString();
    group->resize(40, 60);
    const QStringList clipped = ClippedTexts(&window);
    ASSERT_EQ(clipped.size(), 1) << clipped.join('\n').toStdString();
    EXPECT_TRUE(clipped[0].startsWith(QStringLiteral("QGroupBox \"Компоненты\": title ")));
    EXPECT_TRUE(clipped[0].endsWith(QStringLiteral("(widget 40 px)"))) << clipped[0].toStdString();
}

TEST_F(ClippedTextsTest, OpenMenuNarrowerThanItsItemsAndWindowLargerThanTheScreen)
{
    auto* menu = new QMenu(&window);
    menu->addAction(QStringLiteral("Нет вариантов"));
    menu->addAction(QStringLiteral("превосходительство"));
    ShowAndSettle(&window);
    menu->popup(window.mapToGlobal(QPoint(10, 10)));
    QApplication::processEvents();
    EXPECT_TRUE(ClippedTexts(&window).isEmpty()) << ClippedTexts(&window).join('\n').toStdString();
    menu->hide();

    menu->setMaximumWidth(60);
    menu->popup(window.mapToGlobal(QPoint(10, 10)));
    QApplication::processEvents();
    const QStringList clipped = ClippedTexts(&window);
    ASSERT_EQ(clipped.size(), 2) << clipped.join('\n').toStdString();
    EXPECT_TRUE(clipped[0].startsWith(QStringLiteral("QMenu item \"Нет вариантов\": row ")));
    EXPECT_TRUE(clipped[1].startsWith(QStringLiteral("QMenu item \"превосходительство\": row ")));
    EXPECT_TRUE(clipped[1].endsWith(QStringLiteral("(menu 60 px)"))) << clipped[1].toStdString();
    menu->hide();

    const QSize screen = window.screen()->availableGeometry().size();
    window.resize(screen.width() + 10, 100);
    QApplication::processEvents();
    const QSize frame = window.frameGeometry().size();
    EXPECT_EQ(ClippedTexts(&window), QStringList(QStringLiteral("QWidget: window %1 x %2 px, screen %3 x %4 px")
                                                     .arg(frame.width())
                                                     .arg(frame.height())
                                                     .arg(screen.width())
                                                     .arg(screen.height())));
}

TEST_F(ClippedTextsTest, ScaleIsTheOneAsked)
{
    ShowAndSettle(&window);
    EXPECT_TRUE(DrawnAtRequestedScale(&window));
}

} // namespace
