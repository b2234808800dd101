// The merged ru-en dictionary judges every word as the better of the two
// single-language dictionaries does: right in one language is right, wrong
// in both is wrong, and the merge invents no word.
#include "spellcheck/tests/support/SpellTestSupport.h"

#include <QFile>
#include <QRandomGenerator>
#include <QStringList>
#include <gtest/gtest.h>
#include <hunspell.h>
#include <memory>

using namespace orthova::test;

namespace {

// Lets unique_ptr free a handle with Hunspell_destroy, so each engine is released when its pointer
// is reset or destroyed.
struct HunspellDeleter {
    void operator()(Hunhandle* h) const { Hunspell_destroy(h); }
};
using Engine = std::unique_ptr<Hunhandle, HunspellDeleter>;

// The system's single-language dictionaries, read straight from disk as the reference the merged
// one is compared against.
const QString kSystem = "/usr/share/hunspell/";

Engine Open(const QString& aff, const QString& dic)
{
    // The temporaries from toUtf8 live until the end of the full expression, so the C strings stay
    // valid for the whole call.
    return Engine(Hunspell_create(aff.toUtf8().constData(), dic.toUtf8().constData()));
}

bool Spell(const Engine& e, const QString& word)
{
    return Hunspell_spell(e.get(), word.toUtf8().constData()) != 0;
}

QStringList Suggest(const Engine& e, const QString& word)
{
    char** list = nullptr;
    // Hunspell allocates the list and returns its length; the entries are copied into QStrings and
    // the list is given back to Hunspell_free_list with the same count.
    int n = Hunspell_suggest(e.get(), &list, word.toUtf8().constData());
    QStringList result;
    for (int i = 0; i < n; ++i)
        result << QString::fromUtf8(list[i]);
    Hunspell_free_list(e.get(), &list, n);
    return result;
}

// Every k-th stem of a word list.
QStringList SampleStems(const QString& dicPath, int every)
{
    QFile f(dicPath);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList stems;
    // The first line of a .dic file is the word count and is skipped.
    f.readLine();
    for (int i = 0; !f.atEnd(); ++i) {
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        if (i % every == 0 && !line.isEmpty())
            stems << line.section('/', 0, 0);
    }
    return stems;
}

class MergedDictionary : public ::testing::Test {
protected:
    // The three engines are opened once per suite and shared by every test; TearDownTestSuite
    // releases them.
    static void SetUpTestSuite()
    {
        ru = Open(kSystem + "ru_RU.aff", kSystem + "ru_RU.dic");
        en = Open(kSystem + "en_US.aff", kSystem + "en_US.dic");
        merged = Open(DictPath("ru-en.aff"), DictPath("ru-en.dic"));
    }
    static void TearDownTestSuite()
    {
        ru.reset();
        en.reset();
        merged.reset();
    }

    static void ExpectSameJudgement(const QString& word)
    {
        // The reference judgement: a word is right if either single-language dictionary accepts
        // it.
        const bool single = Spell(ru, word) || Spell(en, word);
        EXPECT_EQ(Spell(merged, word), single)
            << word.toStdString() << " ru=" << Spell(ru, word) << " en=" << Spell(en, word);
    }

    static inline Engine ru, en, merged;
};

} // namespace

TEST_F(MergedDictionary, ChosenWordsAreJudgedAsTheSingleDictionariesJudgeThem)
{
    const char* words[] = {
        // known merge defects and their neighbours
        "ёлкаа",
        "предвкушениях",
        "предвкушение",
        "предвкушениями",
        "ёлка",
        "ёлки",
        "ёлками",
        "елка",
        // Russian inflection
        "дом",
        "домами",
        "домов",
        "кошками",
        "бежали",
        "красивейшего",
        "Москва",
        "москва",
        "МОСКВА",
        "пятница",
        "пятници",
        "работаешь",
        "работаешьь",
        // English inflection, contractions, possessives
        "house",
        "houses",
        "walked",
        "walkeded",
        "happiest",
        "children's",
        "didn't",
        "didn’t",
        "can't",
        "won't",
        "it's",
        "dont",
        "Paris",
        "paris",
        "PARIS",
        "teh",
        // ordinals and numbers
        "1st",
        "2nd",
        "3rd",
        "4th",
        "11th",
        "12th",
        "13th",
        "21st",
        "22nd",
        "23rd",
        "101st",
        "111th",
        "0th",
        "21th",
        "13st",
        "1th",
        "2th",
        "11st",
        "2023",
        "abc123",
        // one language's word with the other's endings
        "домs",
        "houseов",
        "кошкаing",
        "walkedами",
        "unдом",
        "reдом",
        "домness",
    };
    // Each word is judged by all three engines; a failure prints both single judgements next to
    // the word.
    for (const char* w : words)
        ExpectSameJudgement(QString::fromUtf8(w));
}

TEST_F(MergedDictionary, KnownDefectsStayMended)
{
    EXPECT_FALSE(Spell(merged, "ёлкаа"));
    EXPECT_EQ(Spell(merged, "предвкушениях"), Spell(ru, "предвкушениях"));
    EXPECT_TRUE(Spell(merged, "didn't"));
    EXPECT_TRUE(Spell(merged, "21st"));
    EXPECT_FALSE(Spell(merged, "21th"));
}

TEST_F(MergedDictionary, SampledStemsAndTheirMutationsAgree)
{
    QStringList stems = SampleStems(kSystem + "ru_RU.dic", 97) + SampleStems(kSystem + "en_US.dic", 53);
    // One stem in 97 from Russian and one in 53 from English; the size check makes sure the system
    // dictionaries were found and gave a real sample.
    ASSERT_GT(stems.size(), 2500);
    // A fixed seed, so every run tries the same stem and ending pairs.
    QRandomGenerator random(11);
    const QStringList endings = {"", "а", "аа", "ов", "ами", "ях", "s", "ed", "ing", "'s", "ness", "z"};
    for (const QString& stem : stems) {
        ExpectSameJudgement(stem);
        ExpectSameJudgement(stem + endings[random.bounded(int(endings.size()))]);
        // Stops at the first disagreement, so one broken rule does not repeat as thousands of
        // failures.
        if (HasFailure())
            break;
    }
}

TEST_F(MergedDictionary, SuggestionsComeInBothLanguages)
{
    EXPECT_TRUE(Suggest(merged, "пятници").contains("пятницы"));
    EXPECT_TRUE(Suggest(merged, "ёлкаа").contains("ёлка"));
    EXPECT_TRUE(Suggest(merged, "departmnt").contains("department"));
    EXPECT_TRUE(Suggest(merged, "recieve").contains("receive"));
    // Either ordinal counts as a fix for "13st".
    EXPECT_TRUE(Suggest(merged, "13st").contains("13th") || Suggest(merged, "13st").contains("1st"));
    // The first suggestion of each language survives the merge.
    EXPECT_EQ(Suggest(merged, "departmnt").value(0), Suggest(en, "departmnt").value(0));
    EXPECT_EQ(Suggest(merged, "пятници").value(0), Suggest(ru, "пятници").value(0));
}
