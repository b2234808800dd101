/*
 * Covers the word-level rules of the checker. It tests splitting text into words through
 * TControlTracker, replacing whole words, and mapping caret positions across a replacement with
 * FindWholeWord spans and MapPosition. It also tests when a tracker reports a change and keeps or
 * drops its mistake table, and the comma-text parsing and formatting of control names in TOrthova.
 * The tests need no dictionary and no widgets.
 */
#include "spellcheck/core/ControlTracker.h"
#include "spellcheck/widgets/Orthova.h"
#include "spellcheck/core/WordSplitter.h"

#include <gtest/gtest.h>

using namespace orthova;

namespace {

QStringList Words(const QString& text)
{
    // Goes through PrepareWordList and ControlledList, so the word list is exactly what a tracker
    // would hold for a control's text.
    TControlTracker tracker;
    tracker.PrepareWordList(text);
    return tracker.ControlledList();
}

} // namespace

TEST(WordSplitting, TableOfTexts)
{
    // A trailing "" appears when a separator follows the last word, but not for text with no words
    // at all. Apostrophes stay inside a word only between letters, so "1'2" and "it''s" split.
    // Hyphens, underscores and the letters in "Grüße" outside the first two are treated as
    // separators.
    struct Case {
        const char* text;
        QStringList words;
    } cases[] = {
        {"Привет, мир!", {"Привет", "мир", ""}},
        {"e-mail", {"e", "mail"}},
        {"snake_case", {"snake", "case"}},
        {"abc123", {"abc123"}},
        {"2023", {"2023"}},
        {"ёлка", {"ёлка"}},
        {"Ёлка и ёж", {"Ёлка", "и", "ёж"}},
        {"didn't", {"didn't"}},
        {"didn’t stop", {"didn’t", "stop"}},
        {"O'Neil", {"O'Neil"}},
        {"'quoted'", {"quoted", ""}},
        {"rock 'n' roll", {"rock", "n", "roll"}},
        {"1'2", {"1", "2"}},
        {"it''s", {"it", "s"}},
        {"  many   blanks  ", {"many", "blanks", ""}},
        {"", {}},
        {"!?., -", {}},
        {"Grüße", {"Gr", "e"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Words(QString::fromUtf8(c.text)), c.words) << c.text;
}

TEST(WordSplitting, JoinedTextHasOneTrailingCommaAfterASeparator)
{
    // The trailing blanks give one trailing empty entry, which shows as one trailing comma; text
    // with no words joins to "".
    EXPECT_EQ(JoinWords("one two"), "one,two");
    EXPECT_EQ(JoinWords("one two  "), "one,two,");
    EXPECT_EQ(JoinWords("..."), "");
}

TEST(WordSplitting, ReplaceTouchesWholeWordsOnly)
{
    // Matching is case-sensitive and limited to whole words, so "Teh", "tehnology" and "xteh" stay
    // unchanged.
    struct Case {
        const char* text;
        const char* mistake;
        const char* correct;
        const char* expected;
    } cases[] = {
        {"teh tehnology", "teh", "the", "the tehnology"},
        {"teh, teh! xteh", "teh", "the", "the, the! xteh"},
        {"Teh teh", "teh", "the", "Teh the"},
        {"ёлкаа ёлкаа", "ёлкаа", "ёлка", "ёлка ёлка"},
        {"dont didn't", "didn't", "did not", "dont did not"},
        {"no match here", "teh", "the", "no match here"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(
            ReplaceWholeWord(QString::fromUtf8(c.text), QString::fromUtf8(c.mistake), QString::fromUtf8(c.correct)),
            QString::fromUtf8(c.expected))
            << c.text;
    }
}

TEST(WordSplitting, PositionsKeepTheirPlaceAcrossAReplacement)
{
    // "tehh a tehh" with both "tehh" replaced by a word of another length.
    const QString text = "tehh a tehh";
    // The spans are [0,4) and [7,11).
    const QList<TWordSpan> spans = FindWholeWord(text, "tehh");
    ASSERT_EQ(spans.size(), 2);
    // Inside a word, a position keeps its offset, clamped to the new length. A word's end goes to
    // the new end, and later positions shift by the growth before them. For example, with length
    // 3, 9 is offset 2 in the second word, which now starts at 6, so it maps to 8; with length 1,
    // 3 clamps to 1; with length 0, 11 maps to 3.
    struct Case {
        qsizetype position, newLength, expected;
    } cases[] = {
        {0, 3, 0}, {3, 3, 3}, {4, 3, 3}, {5, 3, 4},   {7, 3, 6},   {9, 3, 8}, {11, 3, 9},
        {2, 6, 2}, {4, 6, 6}, {7, 6, 9}, {10, 6, 12}, {11, 6, 15}, {3, 1, 1}, {11, 0, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MapPosition(c.position, spans, c.newLength), c.expected) << c.position << " " << c.newLength;
}

TEST(ControlTracker, ChangeDetection)
{
    TControlTracker tracker;
    // The first call on empty text must report no change.
    tracker.PrepareWordList("");
    EXPECT_FALSE(tracker.ChangeState()) << "an empty control reports no change";
    tracker.PrepareWordList("hello world");
    EXPECT_TRUE(tracker.ChangeState());
    tracker.PrepareWordList("hello,  world");
    EXPECT_FALSE(tracker.ChangeState()) << "other separators, same words";
    tracker.PrepareWordList("hello world ");
    // The trailing blank adds an empty entry, so the word list differs even though the words are
    // the same.
    EXPECT_TRUE(tracker.ChangeState()) << "a blank after the last word adds the trailing entry";
    tracker.PrepareWordList("Hello world ");
    EXPECT_TRUE(tracker.ChangeState()) << "case counts";
}

TEST(ControlTracker, MistakesTableLivesUntilTheWordsChange)
{
    TControlTracker tracker;
    tracker.PrepareWordList("teh cat");
    tracker.AddIncorrect("teh", {"the", "tea"});
    // A second AddIncorrect for the same word is expected to keep the first suggestion list.
    tracker.AddIncorrect("teh", {"other"});
    EXPECT_TRUE(tracker.InList("teh"));
    EXPECT_FALSE(tracker.InList("Teh"));
    EXPECT_EQ(tracker.Suggessions("teh"), QStringList({"the", "tea"})) << "the first list stays";
    // Asking for a word that is not a mistake throws rather than returning an empty list.
    EXPECT_THROW(tracker.Suggessions("cat"), std::out_of_range);

    // Only the separator changes here, so the word list and the table are kept.
    tracker.PrepareWordList("teh,cat");
    EXPECT_EQ(tracker.GetMistakes(), QStringList({"teh"})) << "unchanged words keep the table";
    tracker.PrepareWordList("teh cats");
    EXPECT_TRUE(tracker.GetMistakes().isEmpty()) << "a change empties the table";
}

TEST(CommaText, NamesSplitAtCommasAndBlanksWithQuotes)
{
    EXPECT_EQ(TOrthova::ParseCommaText("Memo1, Edit2"), QStringList({"Memo1", "Edit2"}));
    // Blanks and commas both separate names, and empty items are dropped.
    EXPECT_EQ(TOrthova::ParseCommaText(" a b,,c "), QStringList({"a", "b", "c"}));
    EXPECT_EQ(TOrthova::ParseCommaText("\"my edit\",x"), QStringList({"my edit", "x"}));
    EXPECT_TRUE(TOrthova::ParseCommaText("  , ").isEmpty());
    // Only names containing a blank are quoted, and the round trip must keep a name with an
    // embedded quote intact.
    EXPECT_EQ(TOrthova::ToCommaText({"a", "my edit"}), "a,\"my edit\"");
    EXPECT_EQ(TOrthova::ParseCommaText(TOrthova::ToCommaText({"x\"y", "z"})), QStringList({"x\"y", "z"}));
}
