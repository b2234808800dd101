// The overlay on its own: display states, menu building, replacement,
// translucency and dragging, driven directly without a checking thread.
#include "common/tests/QtPrinters.h"
#include "spellcheck/widgets/SpellCheckInfo.h"

#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <cmath>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace orthova;

namespace {

// A form whose every pixel tells where it is: (x, y, 77).
class PatternForm : public QWidget {
protected:
    // Every pixel's red and green equal its x and y (modulo 256), so a captured background shows
    // where it was taken from; the drag test widens the form to 300 only after its last pixel
    // check.
    void paintEvent(QPaintEvent*) override
    {
        QImage image(size(), QImage::Format_RGB888);
        for (int y = 0; y < height(); ++y)
            for (int x = 0; x < width(); ++x)
                image.setPixelColor(x, y, QColor(x % 256, y % 256, 77));
        QPainter(this).drawImage(0, 0, image);
    }
};

class Overlay : public ::testing::Test {
protected:
    // The overlay starts at x = 200 - 41 - 24 = 135, which is 24 pixels from the form's right
    // edge, and AnchorTopRight is expected to keep that gap when the form resizes.
    void SetUp() override
    {
        form.resize(200, 120);
        edit = new QLineEdit(&form);
        edit->setObjectName("Edit1");
        memo = new QTextEdit(&form);
        memo->setObjectName("Memo1");
        memo->move(0, 40);
        info = new TSpellCheckInfo(&form);
        info->move(200 - 41 - 24, 5);
        info->AnchorTopRight();
        info->SetControlResolver([this](int i) -> QObject* {
            // The cast gives both branches of the conditional a common pointer type; any index
            // other than 0 or 1 resolves to nullptr.
            return i == 0 ? (QObject*)edit : i == 1 ? memo : nullptr;
        });
        form.show();
    }

    // Tracker map as the checking thread would hold it.
    void AddMistake(int index, const QString& word, const QStringList& suggestions)
    {
        // operator[] inserts an empty pointer the first time an index is used, so the tracker is
        // created here and later mistakes for that index are added to the same tracker.
        auto& t = trackers[index];
        if (!t)
            t = std::make_unique<TControlTracker>();
        t->AddIncorrect(word, suggestions);
    }

    // The n-th word's submenu as the user finds it: the menu opens, then
    // the submenu (its suggestions are put in then).
    QMenu* WordMenu(int n)
    {
        // Emits the top menu's aboutToShow and then the submenu's, in the order a user would open
        // them, because the overlay creates submenus and fills in their suggestions only when each
        // one opens.
        QMenu* word = ClosedWordMenu(n);
        emit word->aboutToShow();
        return word;
    }
    QMenu* ClosedWordMenu(int n)
    {
        // actions().value(n) returns nullptr for an index past the end, so n must name an existing
        // word item.
        emit info->Menu()->aboutToShow();
        return info->Menu()->actions().value(n)->menu();
    }

    // Returns nullptr when no suggestion has that text; most callers trigger the result directly,
    // so it must exist.
    QAction* Suggestion(int word, const QString& text)
    {
        for (QAction* a : WordMenu(word)->actions())
            if (a->text() == text)
                return a;
        return nullptr;
    }

    PatternForm form;
    QLineEdit* edit;
    QTextEdit* memo;
    TSpellCheckInfo* info;
    TTrackerMap trackers;
};

} // namespace

TEST_F(Overlay, LayoutAndInitialState)
{
    EXPECT_EQ(info->size(), QSize(41, 25));
    EXPECT_TRUE(info->isVisible());
    EXPECT_TRUE(info->SpellOk()->isVisible());
    EXPECT_FALSE(info->SpellNOk()->isVisible());
    EXPECT_FALSE(info->ResolveListShower()->isEnabled());
    // The list button covers the right 15 of the overlay's 41 pixels (26 + 15 = 41) at full
    // height.
    EXPECT_EQ(info->ResolveListShower()->geometry(), QRect(26, 0, 15, 25));
    EXPECT_FALSE(info->RenderTimer()->isActive());
    EXPECT_EQ(info->RenderTimer()->interval(), 1000);
}

TEST_F(Overlay, ChangeSpellStates)
{
    info->ChangeSpell(true);
    EXPECT_TRUE(info->isVisible());
    EXPECT_TRUE(info->SpellNOk()->isVisible());
    // isVisibleTo(info) is used because isVisible on a child also depends on its parent; after
    // ChangeSpell(false) hides the whole overlay, only this form still shows which button is
    // current.
    EXPECT_FALSE(info->SpellOk()->isVisibleTo(info));
    EXPECT_TRUE(info->ResolveListShower()->isEnabled());
    info->ChangeSpell(false);
    EXPECT_FALSE(info->isVisible());
    EXPECT_TRUE(info->SpellOk()->isVisibleTo(info));
    EXPECT_FALSE(info->ResolveListShower()->isEnabled());
}

TEST_F(Overlay, EmptyMapChangesNothing)
{
    AddMistake(0, "teh", {"the"});
    info->InplaceList(nullptr, trackers);
    TTrackerMap none;
    info->ChangeSpell(false);
    // An empty map is expected to leave both the hidden state and the previous menu unchanged, so
    // the old "teh" item survives.
    info->InplaceList(nullptr, none);
    EXPECT_FALSE(info->isVisible());
    ASSERT_EQ(info->Menu()->actions().size(), 1);
    EXPECT_EQ(info->Menu()->actions()[0]->text(), "teh");
}

TEST_F(Overlay, MenuListsEveryMistakeWithSuggestionsOrNone)
{
    AddMistake(0, "teh", {"the", "tea"});
    AddMistake(1, "жжжжжж", {});
    info->InplaceList(nullptr, trackers);
    EXPECT_TRUE(info->SpellNOk()->isVisible());
    ASSERT_EQ(info->Menu()->actions().size(), 2);
    EXPECT_EQ(info->Menu()->actions()[0]->text(), "teh");
    EXPECT_EQ(WordMenu(0)->actions().size(), 2);
    ASSERT_EQ(WordMenu(1)->actions().size(), 1);
    QAction* none = WordMenu(1)->actions()[0];
    EXPECT_EQ(none->text(), "Нет вариантов");
    // The control holds exactly the word, so any replacement made by the no-suggestions item would
    // show up in the text.
    memo->setPlainText("жжжжжж");
    none->trigger();
    EXPECT_EQ(memo->toPlainText(), "жжжжжж");

    // A rebuild replaces the old items.
    trackers.erase(1);
    // The rebuild is expected to drop the item for index 1, leaving only "teh".
    info->InplaceList(nullptr, trackers);
    EXPECT_EQ(info->Menu()->actions().size(), 1);
}

TEST_F(Overlay, SuggestionReplacesItsOwnWordInItsOwnControl)
{
    // The menu lists control 0's "домм" and "дорм" as items 0 and 1, then control 1's "домм" as
    // item 2; each suggestion must change only its own word in its own control.
    edit->setText("домм и дорм");
    memo->setPlainText("домм тут");
    AddMistake(0, "домм", {"дом"});
    AddMistake(0, "дорм", {"дом", "дорн"});
    AddMistake(1, "домм", {"дом"});
    info->InplaceList(nullptr, trackers);
    Suggestion(1, "дом")->trigger(); // offered for «дорм», listed second
    EXPECT_EQ(edit->text(), "домм и дом");
    EXPECT_EQ(memo->toPlainText(), "домм тут");
    Suggestion(2, "дом")->trigger(); // «домм» in the second control
    EXPECT_EQ(memo->toPlainText(), "дом тут");
    EXPECT_EQ(edit->text(), "домм и дом");
}

TEST_F(Overlay, AFailingControlLeavesAWarningAndTheMenuUsable)
{
    // The handler is a captureless lambda converted to a plain function pointer, so it can only
    // reach static storage; clear() empties any text left from an earlier run of the test.
    static QStringList warnings;
    warnings.clear();
    edit->setText("teh cat");
    AddMistake(0, "teh", {"the"});
    info->InplaceList(nullptr, trackers);
    bool gone = true;
    info->SetControlResolver([&](int) -> QObject* {
        if (gone)
            throw std::runtime_error("gone");
        return edit;
    });
    // By this point the resolver already throws, so opening the submenus must not need the
    // control.
    QAction* the = Suggestion(0, "the");
    ASSERT_NE(the, nullptr);
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type == QtWarningMsg)
                warnings << text;
        });
    the->trigger(); // the exception stops at the handler's edge
    // The previous handler is restored right after the trigger, so only the warning from this call
    // is collected.
    qInstallMessageHandler(previous);
    EXPECT_EQ(warnings, QStringList({"Orthova: gone"}));
    EXPECT_EQ(edit->text(), "teh cat");

    // The same item works once the control is back, and the menu still opens.
    gone = false;
    the->trigger();
    EXPECT_EQ(edit->text(), "the cat");
    EXPECT_TRUE(info->SpellNOk()->isVisible());
    // The point is the bottom-left corner of the list button in global coordinates, because the
    // button is as tall as the overlay.
    info->PopupMenuAt(info->ResolveListShower()->mapToGlobal(QPoint(0, info->height())));
    EXPECT_TRUE(info->Menu()->isVisible());
    EXPECT_EQ(info->Menu()->actions().value(0)->text(), "teh");
    info->Menu()->hide();
}

TEST_F(Overlay, ReplacementKeepsTheCaretAndNotifiesLikeAKeyRelease)
{
    // Counts Shift key releases reaching the memo; returning false lets every event through to the
    // memo.
    struct KeyWatch : QObject {
        int shiftReleases = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::KeyRelease && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Shift)
                ++shiftReleases;
            return false;
        }
    } watch;
    memo->installEventFilter(&watch);
    memo->setPlainText("teh tehnology and teh end");
    QTextCursor c = memo->textCursor();
    // Position 20 falls inside the second "teh" (18–20); "the" has the same length, so the caret
    // is expected to stay at 20.
    c.setPosition(20);
    memo->setTextCursor(c);
    AddMistake(1, "teh", {"the"});
    info->InplaceList(nullptr, trackers);
    Suggestion(0, "the")->trigger();
    EXPECT_EQ(memo->toPlainText(), "the tehnology and the end");
    EXPECT_EQ(memo->textCursor().position(), 20);
    // The count is read after the event loop runs, so a queued release is counted as well as one
    // sent directly.
    QCoreApplication::processEvents();
    EXPECT_EQ(watch.shiftReleases, 1);

    edit->setText("teh teh");
    // With both "teh" replaced by "thee" (+1 each), the caret at the end moves from 7 to 9.
    edit->setCursorPosition(7);
    AddMistake(0, "teh", {"thee"});
    info->InplaceList(nullptr, trackers);
    Suggestion(0, "thee")->trigger();
    EXPECT_EQ(edit->text(), "thee thee");
    EXPECT_EQ(edit->cursorPosition(), 9) << "still at the end, after the corrected word";
}

TEST_F(Overlay, CaretKeepsItsPlaceAmongTheWordsAroundIt)
{
    // "teh cat teh" -> "thee cat thee": where the caret was, and where it is after.
    struct Case {
        int before, after;
    } cases[] = {{0, 0}, {2, 2}, {3, 4}, {4, 5}, {6, 7}, {8, 9}, {10, 11}, {11, 13}};
    QPlainTextEdit notes(&form);
    // Every index other than 0 resolves to the QPlainTextEdit, so the same replacement is also
    // checked on a third kind of control.
    info->SetControlResolver([&](int i) -> QObject* { return i == 0 ? (QObject*)edit : &notes; });
    AddMistake(0, "teh", {"thee"});
    AddMistake(1, "teh", {"thee"});
    info->InplaceList(nullptr, trackers);
    // The spans are [0,3) and [8,11), and each one grows by 1. For example, 2 is inside the first
    // word and keeps its offset; 3 is that word's end and moves to the new end at 4; 8 starts the
    // second word and shifts by the first word's growth to 9; 11 moves to 13.
    for (const Case& c : cases) {
        edit->setText("teh cat teh");
        edit->setCursorPosition(c.before);
        Suggestion(0, "thee")->trigger();
        EXPECT_EQ(edit->text(), "thee cat thee");
        EXPECT_EQ(edit->cursorPosition(), c.after) << "line edit, caret at " << c.before;

        notes.setPlainText("teh cat teh");
        QTextCursor cursor = notes.textCursor();
        cursor.setPosition(c.before);
        notes.setTextCursor(cursor);
        Suggestion(1, "thee")->trigger();
        EXPECT_EQ(notes.toPlainText(), "thee cat thee");
        EXPECT_EQ(notes.textCursor().position(), c.after) << "text edit, caret at " << c.before;
    }
    // A selection keeps covering the same text.
    edit->setText("teh cat teh");
    // "cat" starts at 4; after the first word grows by one, the selection is expected to cover
    // 5..8.
    edit->setSelection(4, 3);
    Suggestion(0, "thee")->trigger();
    EXPECT_EQ(edit->selectedText(), "cat");
}

TEST_F(Overlay, ReplacementKeepsFormattingAndUndoHistory)
{
    // The plain text is "teh cat and teh tehnology" with the first "teh" bold and "teh tehnology"
    // italic; the inserted "!" is a separate undo step.
    memo->setHtml("<b>teh</b> cat and <i>teh tehnology</i>");
    QTextCursor end(memo->document());
    end.movePosition(QTextCursor::End);
    end.insertText("!"); // an earlier edit in the undo history
    QTextCursor caret = memo->textCursor();
    // Position 8 is just before "and"; after the first word grows by one it should be 9.
    caret.setPosition(8); // before "and"
    memo->setTextCursor(caret);
    AddMistake(1, "teh", {"thee"});
    info->InplaceList(nullptr, trackers);
    Suggestion(0, "thee")->trigger();

    const QString corrected = "thee cat and thee tehnology!";
    ASSERT_EQ(memo->toPlainText(), corrected);
    auto formatOf = [&](int position) {
        QTextCursor c(memo->document());
        // charFormat gives the format of the character before the cursor, so the cursor is placed
        // one past the character being checked.
        c.setPosition(position + 1);
        return c.charFormat();
    };
    // The last character, the "!", is skipped; "thee" (0..3) must stay bold and "thee tehnology"
    // (from 13) italic.
    for (int i = 0; i < corrected.size() - 1; ++i) {
        const bool bold = i < 4;
        const bool italic = i >= 13;
        EXPECT_EQ(formatOf(i).fontWeight() == QFont::Bold, bold) << i;
        EXPECT_EQ(formatOf(i).fontItalic(), italic) << i;
    }
    EXPECT_EQ(memo->textCursor().position(), 9);
    EXPECT_EQ(corrected.mid(memo->textCursor().position(), 3), "and");

    // A single undo must restore both words and the bold format, which shows the correction was
    // recorded as one edit block.
    memo->undo(); // the correction is one step
    EXPECT_EQ(memo->toPlainText(), "teh cat and teh tehnology!");
    EXPECT_EQ(formatOf(0).fontWeight(), QFont::Bold);
    memo->undo(); // and the earlier edit is still there
    EXPECT_EQ(memo->toPlainText(), "teh cat and teh tehnology");

    edit->setText("teh ca");
    edit->setCursorPosition(6);
    // insert adds an undo step after setText, whose own history is cleared, so two undos should
    // first reverse the correction and then the typed "t".
    edit->insert("t");
    AddMistake(0, "teh", {"thee"});
    info->InplaceList(nullptr, trackers);
    Suggestion(0, "thee")->trigger();
    EXPECT_EQ(edit->text(), "thee cat");
    edit->undo();
    EXPECT_EQ(edit->text(), "teh cat");
    edit->undo();
    EXPECT_EQ(edit->text(), "teh ca");
}

TEST_F(Overlay, BlendMixesChannelsWithAlpha)
{
    struct Case {
        int source, target, alpha;
    } cases[] = {{0, 255, 200},  {255, 0, 200}, {100, 100, 200}, {10, 250, 0},
                 {10, 250, 255}, {3, 4, 128},   {200, 17, 77}};
    for (const Case& c : cases) {
        QImage s(2, 1, QImage::Format_RGB888), t(2, 1, QImage::Format_RGB888);
        // Every channel is equal, so checking red is enough; only the 1x1 area at the origin is
        // blended into t.
        s.fill(QColor(c.source, c.source, c.source));
        t.fill(QColor(c.target, c.target, c.target));
        TSpellCheckInfo::BlendBitmap(s, t, c.alpha, QSize(1, 1));
        const double a = c.alpha / 255.0;
        // For example, source 0, target 255, alpha 200 gives 55/255 * 255 = 55; alpha 0 gives the
        // target and alpha 255 the source.
        const int expected = int(std::nearbyint(a * c.source + (1 - a) * c.target));
        EXPECT_EQ(t.pixelColor(0, 0).red(), expected) << c.source << " " << c.target << " " << c.alpha;
        EXPECT_EQ(t.pixelColor(1, 0).red(), c.target) << "outside the area stays";
    }
}

TEST_F(Overlay, BackgroundComesFromOnePixelRightAndAbove)
{
    info->Repaint();
    const QImage& bmp = info->ParentBmp();
    ASSERT_EQ(bmp.size(), QSize(41, 25));
    // At x = 135, y = 5, pixel (0,0) must hold the form colour (136, 4, 77), so the capture is
    // offset one pixel right and one pixel up.
    EXPECT_EQ(bmp.pixelColor(0, 0), QColor(info->x() + 1, info->y() - 1, 77));
    EXPECT_EQ(bmp.pixelColor(10, 7), QColor(info->x() + 11, info->y() + 6, 77));
    // What the overlay shows is the blend of that background and its own colour.
    QImage shown = info->grab().toImage().convertToFormat(QImage::Format_RGB888);
    QImage own(41, 25, QImage::Format_RGB888);
    own.fill(QColor(255, 255, 225));
    QImage expected = own;
    QImage source = bmp;
    // The background is the source at alpha 200, blended over the overlay's own fill of (255, 255,
    // 225).
    TSpellCheckInfo::BlendBitmap(source, expected, 200, QSize(41, 25));
    EXPECT_EQ(shown.pixelColor(40, 24), expected.pixelColor(40, 24));
}

TEST_F(Overlay, DraggingMovesAndLeavesThePictureUnpressed)
{
    const QPoint start = info->pos();
    QToolButton* ok = info->SpellOk();
    QTest::mousePress(ok, Qt::LeftButton, {}, QPoint(5, 5));
    // The move is built by hand so that it carries the held left button, a drag of (-30, +20) from
    // the press point.
    QMouseEvent move(QEvent::MouseMove, QPointF(5 - 30, 5 + 20), ok->mapToGlobal(QPointF(5 - 30, 5 + 20)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(ok, &move);
    QTest::mouseRelease(ok, Qt::LeftButton, {}, QPoint(5 - 30, 5 + 20));
    EXPECT_EQ(info->pos(), start + QPoint(-30, 20));
    EXPECT_FALSE(ok->isDown());
    EXPECT_EQ(info->ParentBmp().pixelColor(0, 0), QColor(info->x() + 1, info->y() - 1, 77))
        << "the background was captured again at the new place";
    // The overlay keeps its distance to the right edge from where it was dropped.
    const int margin = form.width() - info->x();
    form.resize(300, 120);
    EXPECT_EQ(form.width() - info->x(), margin);
}

TEST_F(Overlay, WordsWithoutSuggestionsYetShowAPlaceholderUntilTheyCome)
{
    memo->setPlainText("домм и дорм");
    trackers[1] = std::make_unique<TControlTracker>();
    trackers[1]->AddIncorrectPending("домм");
    trackers[1]->AddIncorrect("дорм", {"дом", "дорн"});
    QStringList requested;
    // Records each word the overlay asks suggestions for, in place of a real search.
    info->SetSuggestionRequester([&](const QString& word) { requested << word; });
    info->InplaceList(nullptr, trackers);
    EXPECT_TRUE(info->SpellNOk()->isVisible()) << "the mistakes state does not wait for suggestions";
    // InplaceList alone creates no submenus; ClosedWordMenu emits the top menu's aboutToShow to
    // make them.
    EXPECT_EQ(info->Menu()->actions()[0]->menu(), nullptr) << "submenus come when the menu opens";
    QMenu* first = ClosedWordMenu(0);
    QMenu* second = ClosedWordMenu(1);
    ASSERT_EQ(first->actions().size(), 1);
    QAction* placeholder = first->actions()[0];
    EXPECT_EQ(placeholder->text(), "Поиск вариантов…");
    EXPECT_FALSE(placeholder->isEnabled());
    // The ready word's submenu stays empty until its own aboutToShow, while the pending word
    // already holds the disabled placeholder.
    EXPECT_TRUE(second->actions().isEmpty()) << "filled when it opens";

    emit second->aboutToShow();
    EXPECT_EQ(second->actions().size(), 2);
    EXPECT_TRUE(requested.isEmpty());
    emit first->aboutToShow();
    // Opening the ready word's submenu asked for nothing, and opening the pending word's submenu
    // asked only for "домм".
    EXPECT_EQ(requested, QStringList({"домм"})) << "only a word still to come is asked for";

    // A result for a word that is not in the menu is expected to be ignored.
    info->SuggestionsReady("other", {"x"}); // not listed: nothing happens
    info->SuggestionsReady("домм", {"дом", "домик"});
    ASSERT_EQ(WordMenu(0)->actions().size(), 2);
    EXPECT_EQ(WordMenu(0)->actions()[1]->text(), "домик");
    Suggestion(0, "дом")->trigger();
    EXPECT_EQ(memo->toPlainText(), "дом и дорм");
    // Reopening a submenu that already has suggestions must not ask again, so the count stays 1.
    emit WordMenu(0)->aboutToShow();
    EXPECT_EQ(requested.size(), 1);

    // A word found to have no suggestions gets "Нет вариантов".
    trackers[1]->AddIncorrectPending("жжжжжж");
    info->InplaceList(nullptr, trackers);
    info->SuggestionsReady("жжжжжж", {});
    ASSERT_EQ(WordMenu(2)->actions().size(), 1);
    EXPECT_EQ(WordMenu(2)->actions()[0]->text(), "Нет вариантов");
}

TEST_F(Overlay, ALongMenuStaysOnTheScreenInOneColumn)
{
    QStringList words;
    // Even i goes to control 0 and odd i to control 1, so a word's last digit shows which control
    // it belongs to.
    for (int i = 0; i < 700; ++i) {
        words << QString("ошибкаа%1").arg(i);
        AddMistake(i % 2, words.last(), {"ошибка"});
    }
    info->InplaceList(nullptr, trackers);
    QStringList listed;
    for (QAction* a : info->Menu()->actions())
        listed << a->text();
    QStringList expected = words.filter(QRegularExpression("[02468]$"));
    expected += words.filter(QRegularExpression("[13579]$")); // first control's words, then the second's
    EXPECT_EQ(listed, expected);

    info->PopupMenuAt(info->ResolveListShower()->mapToGlobal(QPoint(0, info->height())));
    QMenu* menu = info->Menu();
    ASSERT_TRUE(menu->isVisible());
    // availableGeometry excludes areas such as panels, so the whole menu must fit inside the space
    // windows can use.
    const QRect screen = menu->screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(menu->geometry())) << menu->geometry().width() << "x" << menu->geometry().height();
    // The first, middle (350) and last items share one x, so the 700 items are expected to stay in
    // one scrolled column rather than wrap into several.
    const int column = menu->actionGeometry(menu->actions().first()).x();
    for (QAction* a : {menu->actions()[350], menu->actions().last()})
        EXPECT_EQ(menu->actionGeometry(a).x(), column) << "one column, scrolled";
    EXPECT_LT(menu->width(), screen.width() / 2);
    menu->hide();
}
