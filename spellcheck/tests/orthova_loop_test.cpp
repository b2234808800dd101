// The whole loop on real forms with the real ru-en dictionary: component,
// checking thread, overlay and replacement.
#include "common/tests/QtPrinters.h"
#include "spellcheck/widgets/Orthova.h"
#include "spellcheck/widgets/SpellCheckInfo.h"
#include "spellcheck/widgets/SpellControllThread.h"
#include "spellcheck/core/SpellDictionary.h"
#include "spellcheck/tests/support/SpellTestSupport.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace orthova;
using namespace orthova::test;

namespace {

enum class State { None, Initial, Mistakes, Hidden };

// Reads the overlay's state from visibility alone. No frame is None, a frame hidden relative to
// its parent is Hidden, and otherwise SpellNOk's visibility tells Mistakes from Initial.
State StateOf(const TOrthova& c)
{
    TSpellCheckInfo* f = c.Frame();
    if (!f)
        return State::None;
    // isVisibleTo answers for the widget tree, so the state reads the same whether or not the form
    // is on screen.
    if (!f->isVisibleTo(f->parentWidget()))
        return State::Hidden;
    return f->SpellNOk()->isVisibleTo(f) ? State::Mistakes : State::Initial;
}

// A form with two line edits, a memo, a plain text edit and a button.
struct Form {
    explicit Form(const QString& names, bool enabled = true)
    {
        widget = std::make_unique<QWidget>();
        widget->resize(400, 300);
        edit1 = new QLineEdit(widget.get());
        edit1->setObjectName("Edit1");
        edit2 = new QLineEdit(widget.get());
        edit2->setObjectName("edit2");
        memo = new QTextEdit(widget.get());
        memo->setObjectName("Memo1");
        notes = new QPlainTextEdit(widget.get());
        notes->setObjectName("Notes");
        button = new QPushButton("x", widget.get());
        button->setObjectName("Button1");
        component = new TOrthova(widget.get());
        component->SetVisualComponents(names);
        // A disabled component creates no overlay and no thread when the form is shown.
        component->SetEnabled(enabled);
    }

    // The form owns every child, so resetting `widget` deletes the controls and the component
    // together.
    std::unique_ptr<QWidget> widget;
    QLineEdit* edit1;
    QLineEdit* edit2;
    QTextEdit* memo;
    QPlainTextEdit* notes;
    QPushButton* button;
    TOrthova* component;
};

int Cycles(const TOrthova& c)
{
    TSpellControllThread* t = c.CheckingThread();
    // -1 stands for no checking thread, so a wait for further cycles on such a component never
    // succeeds.
    return t ? t->Cycles() : -1;
}

// Waits until the thread has finished `n` more cycles.
bool WaitCycles(const TOrthova& c, int n)
{
    // The target is counted from the current cycle, so cycles already done do not count: from 7
    // with n=2, it waits for 9.
    const int target = Cycles(c) + n;
    return WaitUntil([&] { return Cycles(c) >= target; });
}

QStringList MenuWords(const TOrthova& c)
{
    QStringList words;
    for (QAction* a : c.Frame()->Menu()->actions())
        words << a->text();
    return words;
}

// The suggestion submenu of the n-th listed word, as it is before it opens
// (the submenus are made when the menu opens).
QMenu* WordMenu(const TOrthova& c, int n)
{
    // Emitting aboutToShow by hand makes the menu build its word submenus without opening on
    // screen.
    emit c.Frame()->Menu()->aboutToShow();
    return c.Frame()->Menu()->actions().value(n)->menu();
}

// Its suggestions, as the user sees them when it opens.
QStringList Shown(QMenu* word)
{
    // The same for a submenu: aboutToShow fills in whatever suggestions have come so far.
    emit word->aboutToShow();
    QStringList texts;
    for (QAction* a : word->actions())
        texts << a->text();
    return texts;
}

bool IsPlaceholder(const QMenu* word)
{
    const QList<QAction*> items = word->actions();
    // A submenu still waiting for its suggestions holds a single disabled placeholder item.
    return items.size() == 1 && items[0]->text() == "Поиск вариантов…" && !items[0]->isEnabled();
}

int Placeholders(const TOrthova& c)
{
    emit c.Frame()->Menu()->aboutToShow();
    int n = 0;
    for (QAction* a : c.Frame()->Menu()->actions())
        n += IsPlaceholder(a->menu()) ? 1 : 0;
    return n;
}

TSpellDictionaryIntf& SharedDictionary()
{
    // The concrete class exposes the search counter and the instance count; a reference
    // dynamic_cast throws std::bad_cast if the shared dictionary is of another type.
    return dynamic_cast<TSpellDictionaryIntf&>(*GetSpellDictionary());
}

// `count` different misspelt words, each a correct word with one letter
// doubled, checked against the dictionary.
QStringList MisspeltWords(int count)
{
    const QStringList stems = {"работа", "отчёт",   "бюджет",  "коллеги",    "квартал",  "документ", "report",
                               "budget", "meeting", "account", "department", "schedule", "пятница"};
    ISpellDictionaryPtr d = GetSpellDictionary();
    QStringList words;
    // k is the position of the doubled letter, so "report" with k=1 gives "reeport". Only words
    // the dictionary rejects and that are not yet taken are kept, and after k=9 fewer than `count`
    // may come back.
    for (int k = 1; words.size() < count && k < 10; ++k) {
        for (const QString& stem : stems) {
            // Positions at or past the stem's end are skipped, so short stems drop out in later
            // rounds.
            if (k >= stem.size() || words.size() >= count)
                continue;
            const QString wrong = QString(stem).insert(k, stem[k]);
            if (!words.contains(wrong) && !d->Spell(wrong))
                words << wrong;
        }
    }
    return words;
}

// A long correct text with `misspelt` spread over it.
QString LongText(int correctWords, const QStringList& misspelt)
{
    const QStringList filler = {"Отчёт", "о",   "работе", "за",     "квартал", "готов",    "the",     "report",  "is",
                                "ready", "and", "the",    "budget", "was",     "approved", "коллеги", "согласны"};
    QStringList words;
    for (int i = 0; i < correctWords; ++i)
        words << filler[i % filler.size()];
    for (int i = 0; i < misspelt.size(); ++i)
        words.insert((i + 1) * words.size() / (misspelt.size() + 1), misspelt[i]);
    return words.join(' ');
}

class Loop : public ::testing::Test {
protected:
    // A 5 ms pause between cycles lets each wait below finish quickly.
    void SetUp() override { TSpellControllThread::SetCyclePause(5); }
    void TearDown() override
    {
        // Stops the checking threads, and the count then confirms that none outlives the test.
        TSpellControllThread::StopAll();
        EXPECT_EQ(TSpellControllThread::RunningCount(), 0);
        TSpellControllThread::SetCyclePause(500);
        ResetDictionaryConfig();
    }
};

} // namespace

TEST_F(Loop, StartsOnFirstShowWithTheOverlayTopRight)
{
    Form f("Edit1");
    EXPECT_EQ(f.component->Frame(), nullptr);
    f.widget->show();
    ASSERT_NE(f.component->Frame(), nullptr);
    // For a 400-wide form the overlay is 41 by 25 at x = 400 - 41 - 24 = 335, y = 5.
    EXPECT_EQ(f.component->Frame()->geometry(), QRect(400 - 41 - 24, 5, 41, 25));
    EXPECT_EQ(StateOf(*f.component), State::Initial);
    f.widget->resize(500, 300);
    EXPECT_EQ(f.component->Frame()->x(), 500 - 41 - 24) << "anchored to the right edge";
    f.component->Loaded(); // a second start-up does nothing
    EXPECT_EQ(f.widget->findChildren<TSpellCheckInfo*>().size(), 1);
}

TEST_F(Loop, NamesMatchWithoutRegardToCase)
{
    // Names may be split by commas or spaces, repeat, or name no control; only the three existing
    // controls are kept.
    Form f("edit1, EDIT2 Memo1 edit1 NoSuchControl");
    f.widget->show();
    const QList<QWidget*> components = TOrthova::Components(f.widget.get());
    QMap<int, QString> expected;
    expected.insert(components.indexOf(f.edit1), "Edit1");
    expected.insert(components.indexOf(f.edit2), "edit2");
    expected.insert(components.indexOf(f.memo), "Memo1");
    // The keys are indexes into Components, and the values are each control's own object name, not
    // the spelling given.
    EXPECT_EQ(f.component->NamedIDs(), expected);
    for (int i : expected.keys())
        EXPECT_EQ(f.component->ComponentAt(i), components[i]);
}

TEST_F(Loop, NoNamesShowsTheOverlayButStartsNoThread)
{
    // A names string of only spaces counts as no names.
    Form f("  ");
    f.widget->show();
    EXPECT_EQ(StateOf(*f.component), State::Initial);
    EXPECT_EQ(f.component->CheckingThread(), nullptr);
    EXPECT_TRUE(f.component->NamedIDs().isEmpty());
}

TEST_F(Loop, DisabledComponentDoesNothing)
{
    Form f("Edit1", false);
    f.widget->show();
    EXPECT_EQ(StateOf(*f.component), State::None);
    EXPECT_EQ(f.component->CheckingThread(), nullptr);
}

TEST_F(Loop, MisspeltWordShowsMistakesAndCorrectTextHides)
{
    Form f("Edit1, Memo1");
    f.widget->show();
    ASSERT_TRUE(WaitCycles(*f.component, 2));
    EXPECT_EQ(StateOf(*f.component), State::Initial) << "empty controls report no change";

    f.edit1->setText("Привет, мир! Hello wrold");
    ASSERT_TRUE(WaitUntil([&] { return StateOf(*f.component) == State::Mistakes; }));
    EXPECT_EQ(MenuWords(*f.component), QStringList({"wrold"}));
    EXPECT_TRUE(f.component->Frame()->ResolveListShower()->isEnabled());

    // Mixed Russian and English, ё, a contraction and an ordinal all pass, so the overlay hides.
    f.edit1->setText("Привет, мир! Hello world. Ёлка, didn't, the 21st");
    ASSERT_TRUE(WaitUntil([&] { return StateOf(*f.component) == State::Hidden; }));
}

TEST_F(Loop, OverlayIsRebuiltOnlyWhenATextChanges)
{
    Form f("Edit1, Memo1");
    f.widget->show();
    f.edit1->setText("teh");
    ASSERT_TRUE(WaitUntil([&] { return StateOf(*f.component) == State::Mistakes; }));
    QAction* first = f.component->Frame()->Menu()->actions().value(0);
    ASSERT_TRUE(WaitCycles(*f.component, 3));
    EXPECT_EQ(f.component->Frame()->Menu()->actions().value(0), first) << "no change, no rebuild";

    // The other control changes; the earlier mistake is still listed.
    f.memo->setPlainText("Всё хорошо");
    // A text change in any listed control rebuilds the menu with new actions, even though its
    // mistakes are the same.
    ASSERT_TRUE(WaitUntil([&] { return f.component->Frame()->Menu()->actions().value(0) != first; }));
    EXPECT_EQ(StateOf(*f.component), State::Mistakes);
    EXPECT_EQ(MenuWords(*f.component), QStringList({"teh"}));
}

TEST_F(Loop, SuggestionReplacesTheRightWordInTheRightControl)
{
    Form f("Edit1, Notes");
    f.edit1->setText("teh cat");
    f.notes->setPlainText("teh tehnology");
    f.widget->show();
    ASSERT_TRUE(WaitUntil([&] { return StateOf(*f.component) == State::Mistakes; }));
    const QStringList words = MenuWords(*f.component);
    ASSERT_EQ(words.count("teh"), 2) << words.join(",").toStdString();
    // The second "teh" item belongs to the notes (later in the form's list).
    QMenu* second = WordMenu(*f.component, int(words.lastIndexOf("teh")));
    QAction* the = nullptr;
    // The submenu is polled until "the" is among its suggestions; Shown runs again for the index
    // because the submenu may be refilled between calls.
    ASSERT_TRUE(WaitUntil([&] {
        if (Shown(second).contains("the"))
            the = second->actions()[Shown(second).indexOf("the")];
        return the != nullptr;
    })) << "the suggestions come after the mistakes state";
    the->trigger();
    // Only the notes' first "teh" is replaced and the line edit keeps its own, so each menu item
    // knows both its control and the word's place.
    EXPECT_EQ(f.notes->toPlainText(), "the tehnology");
    EXPECT_EQ(f.edit1->text(), "teh cat");
    // The next cycle sees the change; "tehnology" is still wrong.
    ASSERT_TRUE(WaitUntil([&] { return MenuWords(*f.component).contains("tehnology"); }));
}

TEST_F(Loop, TwoFormsShareOneDictionary)
{
    TSpellDictionaryConfig::Init("dict/ru-en.aff", "dict/ru-en.dic");
    // Init makes the next use load a fresh dictionary; both forms' threads then share it, so
    // exactly one new instance appears.
    const int before = TSpellDictionaryIntf::InstanceCount();
    Form a("Edit1"), b("Memo1");
    a.edit1->setText("ошибкаа");
    b.memo->setPlainText("mistaek");
    a.widget->show();
    b.widget->show();
    ASSERT_TRUE(WaitUntil(
        [&] { return StateOf(*a.component) == State::Mistakes && StateOf(*b.component) == State::Mistakes; }));
    EXPECT_EQ(TSpellDictionaryIntf::InstanceCount(), before + 1);
    EXPECT_EQ(MenuWords(*a.component), QStringList({"ошибкаа"}));
    EXPECT_EQ(MenuWords(*b.component), QStringList({"mistaek"}));
}

TEST_F(Loop, DestroyingTheFormWhileTheThreadSleeps)
{
    // A one-minute pause leaves the thread sleeping right after its first cycle.
    TSpellControllThread::SetCyclePause(60000);
    Form f("Edit1");
    f.edit1->setText("teh");
    f.widget->show();
    ASSERT_TRUE(WaitUntil([&] { return StateOf(*f.component) == State::Mistakes; }));
    QPointer<TSpellControllThread> thread = f.component->CheckingThread();
    ASSERT_TRUE(thread);
    f.widget.reset(); // the thread is in its long pause now
    ASSERT_TRUE(WaitUntil([&] { return thread.isNull(); })) << "the thread ended and freed itself";
}

TEST_F(Loop, DestroyingTheComponentAfterItsThreadEnded)
{
    // Paths that cannot exist make the load fail inside the checking thread.
    TSpellDictionaryConfig::Init("/no/such/ru-en.aff", "/no/such/ru-en.dic");
    Form f("Edit1");
    f.edit1->setText("teh");
    f.widget->show();
    ASSERT_TRUE(WaitUntil([&] { return f.component->CheckingThread() == nullptr; }))
        << "a dictionary that does not load ends the thread";
    EXPECT_EQ(StateOf(*f.component), State::Initial) << "nothing shown, the overlay keeps its state";
    f.edit1->setText("more teh");
    // The text change is processed with no thread left to serve it, and the overlay must stay as
    // it was.
    QCoreApplication::processEvents();
    EXPECT_EQ(StateOf(*f.component), State::Initial);
    delete f.component; // must not touch the freed thread
    f.component = nullptr;
}

TEST_F(Loop, DeletingTheComponentWhileItsFormStaysOpenLeavesNoOverlayBehind)
{
    Form f("Edit1");
    f.edit1->setText("teh cat");
    f.widget->show();
    ASSERT_TRUE(WaitUntil([&] { return StateOf(*f.component) == State::Mistakes; }));
    QMenu* word = WordMenu(*f.component, 0);
    ASSERT_TRUE(WaitUntil([&] { return Shown(word).contains("the"); })) << "suggestions arrive";
    // Each QPointer turns null when its object is deleted, which is how the test sees the action
    // and the thread go.
    QPointer<QAction> suggestion = word->actions()[0];
    QPointer<TSpellControllThread> thread = f.component->CheckingThread();

    delete f.component;
    f.component = nullptr;
    suggestion->trigger(); // a click right after: nothing happens
    EXPECT_EQ(f.edit1->text(), "teh cat");
    // The overlay goes through deferred deletion, so deferred deletes are run by hand before
    // looking for it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(f.widget->findChildren<TSpellCheckInfo*>().isEmpty()) << "the overlay went with its component";
    EXPECT_TRUE(suggestion.isNull());
    ASSERT_TRUE(WaitUntil([&] { return thread.isNull(); }));
    // The component is gone, so an edit now leaves the text exactly as typed.
    f.edit1->setText("more teh");
    QCoreApplication::processEvents();
    EXPECT_EQ(f.edit1->text(), "more teh");
}

TEST_F(Loop, LongTextShowsItsMistakesWithinOneCycleAndSuggestionsAfter)
{
    const QStringList misspelt = MisspeltWords(40);
    ASSERT_EQ(misspelt.size(), 40);
    const QString clean = LongText(6000, {});
    Form f("Notes");
    f.notes->setPlainText(clean);
    f.widget->show();
    // One finished cycle over the clean text, so the later change is a real change and the
    // searches so far form the baseline.
    ASSERT_TRUE(WaitCycles(*f.component, 1));
    const int searches = SharedDictionary().SuggestionSearches();

    const int before = Cycles(*f.component);
    f.notes->setPlainText(LongText(6000, misspelt)); // read by the next cycle that starts
    // Waits two cycles from `before`: the one running when the text changed may have read the old
    // text, and the next reads the new one.
    ASSERT_TRUE(WaitUntil([&] { return Cycles(*f.component) >= before + 2; }));
    ASSERT_EQ(StateOf(*f.component), State::Mistakes);
    EXPECT_EQ(MenuWords(*f.component), misspelt) << "every word, in text order";
    // No suggestion was on the way to that state: they come afterwards,
    // in menu order.
    EXPECT_GT(Placeholders(*f.component), 30);
    // Fewer than 10 new searches for 40 mistakes shows that suggestions were not searched on the
    // way to the Mistakes state.
    EXPECT_LT(SharedDictionary().SuggestionSearches() - searches, 10);
    ASSERT_TRUE(WaitUntil([&] { return !IsPlaceholder(WordMenu(*f.component, 0)); }));
    // The first submenu is served while the last is still waiting.
    EXPECT_TRUE(IsPlaceholder(WordMenu(*f.component, int(misspelt.size()) - 1)));
    EXPECT_EQ(StateOf(*f.component), State::Mistakes);
}

TEST_F(Loop, SuggestionsAreFoundOnceAcrossCyclesAndForms)
{
    const QString text = "Отчёт за квартл готов; the reprot and the budgett.";
    Form a("Memo1"), b("Edit1");
    a.memo->setPlainText(text);
    b.edit1->setText(text);
    const int searches = SharedDictionary().SuggestionSearches();
    a.widget->show();
    b.widget->show();
    auto allFound = [](const TOrthova& c) {
        return StateOf(c) == State::Mistakes && MenuWords(c).size() == 3 && Placeholders(c) == 0;
    };
    ASSERT_TRUE(WaitUntil([&] { return allFound(*a.component) && allFound(*b.component); }));
    EXPECT_EQ(MenuWords(*a.component), QStringList({"квартл", "reprot", "budgett"}));
    // Two forms with the same three mistakes cause only three searches, so the forms share the
    // dictionary's cache.
    EXPECT_EQ(SharedDictionary().SuggestionSearches() - searches, 3) << "one search per word for both forms";
    for (int n = 0; n < 3; ++n)
        EXPECT_EQ(Shown(WordMenu(*a.component, n)), *SharedDictionary().CachedSuggestions(MenuWords(*a.component)[n]));

    // Typing on: the words that stay keep their suggestions.
    QAction* first = a.component->Frame()->Menu()->actions().value(0);
    a.memo->setPlainText(text + " Всё");
    ASSERT_TRUE(WaitUntil([&] { return a.component->Frame()->Menu()->actions().value(0) != first; }));
    EXPECT_EQ(Placeholders(*a.component), 0) << "rebuilt with the suggestions found before";
    EXPECT_EQ(Shown(WordMenu(*a.component, 2)), *SharedDictionary().CachedSuggestions("budgett"));
    EXPECT_EQ(SharedDictionary().SuggestionSearches() - searches, 3);
}

TEST_F(Loop, ASubmenuOpenedEarlyFillsInWhenItsSuggestionsCome)
{
    const QStringList misspelt = MisspeltWords(40);
    Form f("Notes");
    f.notes->setPlainText(LongText(200, misspelt));
    f.widget->show();
    ASSERT_TRUE(WaitUntil([&] { return StateOf(*f.component) == State::Mistakes; }));
    TSpellCheckInfo* frame = f.component->Frame();
    // Opens the word menu as the user would, below the button that lists the mistakes.
    frame->PopupMenuAt(frame->ResolveListShower()->mapToGlobal(QPoint(0, frame->height())));
    const int last = int(misspelt.size()) - 1;
    QMenu* word = WordMenu(*f.component, last);
    ASSERT_TRUE(IsPlaceholder(word)) << "the last word's suggestions are still to come";
    word->popup(frame->Menu()->geometry().topLeft()); // opens at once, with its placeholder
    EXPECT_TRUE(word->isVisible());
    EXPECT_TRUE(IsPlaceholder(word));

    ASSERT_TRUE(WaitUntil([&] { return !IsPlaceholder(word); }));
    EXPECT_GT(Placeholders(*f.component), 20) << "it went before the words listed above it";
    QStringList shown;
    for (QAction* s : word->actions())
        shown << s->text(); // filled while open
    EXPECT_EQ(shown, *SharedDictionary().CachedSuggestions(misspelt[last]));
    ASSERT_FALSE(shown.isEmpty());
    word->actions()[0]->trigger();
    // The replacement sits between spaces because LongText joins with single spaces and, with 200
    // filler words, never puts a mistake first or last.
    EXPECT_TRUE(f.notes->toPlainText().contains(" " + shown[0] + " "));
    EXPECT_FALSE(f.notes->toPlainText().contains(misspelt[last]));
    // Closes the menu opened by PopupMenuAt.
    frame->Menu()->hide();
}
