/*
 * Exercises the shared spell dictionary that GetSpellDictionary hands out and that the static
 * TSpellDictionaryConfig configures. The tests cover where the default files live and the order in
 * which load failures are reported. They check spelling and suggestions in Russian and English,
 * and that Init replaces the instance while older references keep answering. They also cover one
 * instance under concurrent first use, and the per-dictionary suggestion cache with its search
 * counter. Configuration is process-wide, so the fixture resets it after every test.
 */
#include "spellcheck/core/LibraryPath.h"
#include "spellcheck/core/OrthovaErrors.h"
#include "spellcheck/core/SpellDictionary.h"
#include "spellcheck/tests/support/SpellTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>
#include <thread>

using namespace orthova;
using namespace orthova::test;

namespace {

class Dictionary : public ::testing::Test {
protected:
    // Configuration is static and shared by all tests, so each test's Init, engine-library and
    // engine-count changes are undone here.
    void TearDown() override { ResetDictionaryConfig(); }

    // Expects the loading sequence to fail with `message`.
    template <typename E>
    void ExpectLoadError(const QString& message)
    {
        // Fails the test if no exception comes; an exception of a type other than E is not caught
        // here and leaves the test body.
        try {
            GetSpellDictionary();
            FAIL() << "no exception";
        } catch (const E& e) {
            EXPECT_EQ(e.Message(), message);
        }
    }

    static void WriteFile(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // A fresh temporary directory per test, removed with the fixture, holds the hand-made .aff and
    // .dic files.
    QTemporaryDir FDir;
};

} // namespace

TEST_F(Dictionary, DefaultsAreBelowTheLibraryFolder)
{
    EXPECT_EQ(GetLibraryPath(), QDir(BinDir()).canonicalPath() + "/");
    EXPECT_EQ(TSpellDictionaryConfig::AffPath(), GetLibraryPath() + "dict/ru-en.aff");
    EXPECT_EQ(TSpellDictionaryConfig::DictPath(), GetLibraryPath() + "dict/ru-en.dic");
    EXPECT_EQ(TSpellDictionaryConfig::EngineLibrary(), GetLibraryPath() + "hunspelldll.so");
    // An absolute path is kept as given; a relative one is resolved against the library folder.
    TSpellDictionaryConfig::Init("/abs/a.aff", "rel/b.dic");
    EXPECT_EQ(TSpellDictionaryConfig::AffPath(), "/abs/a.aff");
    EXPECT_EQ(TSpellDictionaryConfig::DictPath(), GetLibraryPath() + "rel/b.dic");
}

TEST_F(Dictionary, LoadFailuresComeInTheirOrder)
{
    const QString aff = FDir.filePath("x.aff");
    const QString dic = FDir.filePath("x.dic");
    // The engine library is set to a file that does not exist, so the last failure of the sequence
    // is known in advance.
    TSpellDictionaryConfig::SetEngineLibrary(FDir.filePath("no-such-bridge.so"));
    TSpellDictionaryConfig::Init(aff, dic);
    ExpectLoadError<Exception>("Ощшибка загрузки " + aff); // before the word list and the library

    WriteFile(aff, "SET UTF-8\n");
    ExpectLoadError<Exception>("Ощшибка загрузки " + dic); // before the library

    WriteFile(dic, "1\nword\n");
    // With both files present, the failure moves to loading the engine library. It is reported as
    // an EOSError whose extra info names the library path.
    try {
        GetSpellDictionary();
        FAIL() << "no exception";
    } catch (const EOSError& e) {
        EXPECT_EQ(e.ClassName(), "EOSError");
        EXPECT_EQ(e.AdditionalInfo(), "Ощшибка загрузки " + FDir.filePath("no-such-bridge.so"));
    }

    TSpellDictionaryConfig::SetEngineLibrary("hunspelldll.so");
    // With a loadable library, a word list the engine rejects gives a different message, one
    // without a path.
    WriteFile(dic, "not a word list\n");
    ExpectLoadError<Exception>("Словарь не загружен");

    // Each failure left nothing behind: the next request starts again and
    // now succeeds.
    WriteFile(dic, "1\nword\n");
    ISpellDictionaryPtr d = GetSpellDictionary();
    EXPECT_TRUE(d->Spell("word"));
    EXPECT_FALSE(d->Spell("ward"));
}

TEST_F(Dictionary, SpellAndSuggestionsInBothLanguages)
{
    ISpellDictionaryPtr d = GetSpellDictionary();
    EXPECT_EQ(d->GetDicEncoding(), "UTF-8");
    EXPECT_TRUE(d->Spell("дом"));
    EXPECT_TRUE(d->Spell("house"));
    EXPECT_FALSE(d->Spell("домм"));
    EXPECT_TRUE(d->GetSuggestions("пятници").contains("пятницы"));
    EXPECT_TRUE(d->GetSuggestions("departmnt").contains("department"));
    EXPECT_EQ(d->GetSuggestions("qxqxqxqxqxqxqz"), QStringList()) << "no suggestions, empty list";
    EXPECT_EQ(d->GetSuggestions("жжжжжжжжжжжж"), QStringList());
}

TEST_F(Dictionary, InitOpensNewFilesWhileOldReferencesAnswerFromTheOld)
{
    ISpellDictionaryPtr old = GetSpellDictionary();
    EXPECT_EQ(GetSpellDictionary(), old) << "one shared instance";
    WriteFile(FDir.filePath("tiny.aff"), "SET UTF-8\n");
    WriteFile(FDir.filePath("tiny.dic"), "1\nzorbleflimp\n");
    // Init drops the cached instance, and the next call loads the new files. Meanwhile `old` still
    // holds the previous dictionary and answers from it.
    TSpellDictionaryConfig::Init(FDir.filePath("tiny.aff"), FDir.filePath("tiny.dic"));
    ISpellDictionaryPtr fresh = GetSpellDictionary();
    EXPECT_NE(fresh, old);
    EXPECT_TRUE(fresh->Spell("zorbleflimp"));
    EXPECT_FALSE(fresh->Spell("house"));
    EXPECT_TRUE(old->Spell("house"));
    EXPECT_FALSE(old->Spell("zorbleflimp"));
}

TEST_F(Dictionary, FirstCreationFromManyThreadsGivesOneInstance)
{
    TSpellDictionaryConfig::Init("dict/ru-en.aff", "dict/ru-en.dic"); // drop any loaded one
    constexpr int kThreads = 6;
    ISpellDictionaryPtr got[kThreads];
    // Each flag is written only by its own thread and read after join, so no locking is needed.
    bool spelled[kThreads] = {};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        // Each thread takes the instance and then spells 200 times, Russian or English by thread
        // parity. This exercises concurrent first creation and concurrent use together.
        threads.emplace_back([&, i] {
            got[i] = GetSpellDictionary();
            spelled[i] = true;
            for (int k = 0; k < 200; ++k)
                spelled[i] = spelled[i] && got[i]->Spell(i % 2 ? "дом" : "house") && !got[i]->Spell("hous");
        });
    }
    for (auto& t : threads)
        t.join();
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_EQ(got[i], got[0]);
        EXPECT_TRUE(spelled[i]);
    }
}

TEST_F(Dictionary, SuggestionBatches)
{
    // Six words with "пятници" twice make five distinct words, which is why the search count below
    // is 5.
    const QStringList words = {"пятници", "departmnt", "qxqxqxqxqxqxqz", "ёлкаа", "teh", "пятници"};
    ISpellDictionaryPtr d = GetSpellDictionary();
    // Reference answers, one GetSuggestions call per word, in batch order.
    QList<QStringList> single;
    for (const QString& w : words)
        single << d->GetSuggestions(w);
    const int saved = TSpellDictionaryConfig::SuggestionEngines();
    EXPECT_EQ(saved, 0) << "serial by default";
    // Each round on a fresh dictionary, so that nothing comes from what an
    // earlier round found.
    auto Fresh = [] {
        TSpellDictionaryConfig::Init("dict/ru-en.aff", "dict/ru-en.dic");
        return GetSpellDictionary();
    };
    // With 0 and 1 engines the batch must match the serial answers exactly. Since each round
    // starts from an empty cache, the repeated word must cost one search.
    for (int engines : {0, 1}) {
        TSpellDictionaryConfig::SetSuggestionEngines(engines);
        ISpellDictionaryPtr fresh = Fresh();
        EXPECT_EQ(fresh->GetSuggestionsMany(words), single) << engines << " engines";
        EXPECT_EQ(std::dynamic_pointer_cast<TSpellDictionaryIntf>(fresh)->SuggestionSearches(), 5)
            << "a word twice in the batch is searched for once";
    }
    // Parallel engines share hunspell's process-wide time budget for its
    // later suggestion phases, so a list may come out shorter; what they
    // give is what the engine gives, best suggestion first.
    TSpellDictionaryConfig::SetSuggestionEngines(3);
    d = Fresh();
    // Two threads run the same batch at once on one dictionary with three engines. Lists may be
    // cut short, so only the first suggestion and membership in the serial list are checked.
    QList<QStringList> a, b;
    std::thread t1([&] { a = d->GetSuggestionsMany(words); });
    std::thread t2([&] { b = d->GetSuggestionsMany(words); });
    t1.join();
    t2.join();
    for (const QList<QStringList>& parallel : {a, b}) {
        ASSERT_EQ(parallel.size(), words.size());
        for (qsizetype i = 0; i < words.size(); ++i) {
            EXPECT_EQ(parallel[i].value(0), single[i].value(0)) << words[i].toStdString();
            for (const QString& s : parallel[i])
                EXPECT_TRUE(single[i].contains(s)) << s.toStdString();
        }
    }
    EXPECT_TRUE(d->GetSuggestionsMany({}).isEmpty());
    // Puts back the engine count read at the start, 0 here.
    TSpellDictionaryConfig::SetSuggestionEngines(saved);
}

TEST_F(Dictionary, SuggestionsAreSearchedForOncePerWordAcrossThreads)
{
    TSpellDictionaryConfig::Init("dict/ru-en.aff", "dict/ru-en.dic");
    ISpellDictionaryPtr d = GetSpellDictionary();
    auto* intf = dynamic_cast<TSpellDictionaryIntf*>(d.get());
    ASSERT_NE(intf, nullptr);
    // Nothing is cached before the first search. CachedSuggestions then gives nullopt, not an
    // empty list, since an empty list later means searched and nothing found.
    EXPECT_EQ(d->CachedSuggestions("пятници"), std::nullopt);
    constexpr int kThreads = 6;
    QStringList got[kThreads];
    std::vector<std::thread> threads;
    // Six concurrent requests for one uncached word, each through GetSpellDictionary and so the
    // same instance.
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] { got[i] = GetSpellDictionary()->GetSuggestions("пятници"); });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(intf->SuggestionSearches(), 1) << "the others waited for the one search";
    for (const QStringList& list : got)
        EXPECT_EQ(list, got[0]);
    EXPECT_TRUE(got[0].contains("пятницы"));
    EXPECT_EQ(d->CachedSuggestions("пятници"), got[0]);
    EXPECT_EQ(d->GetSuggestions("пятници"), got[0]);
    // In a batch, "пятници" is served from the cache and only "teh" is searched, taking the
    // counter from 1 to 2.
    EXPECT_EQ(d->GetSuggestionsMany({"teh", "пятници"}).value(1), got[0]);
    EXPECT_EQ(intf->SuggestionSearches(), 2) << "only \"teh\" was new";
    // The second request for a word without suggestions is answered from the cache, so the counter
    // goes from 2 to 3, not 4.
    EXPECT_EQ(d->GetSuggestions("qxqxqxqxqxqxqz"), QStringList());
    EXPECT_EQ(d->GetSuggestions("qxqxqxqxqxqxqz"), QStringList());
    EXPECT_EQ(intf->SuggestionSearches(), 3) << "an empty list is kept too";
}

TEST_F(Dictionary, PutWordForgetsTheSuggestionsFoundSoFar)
{
    // A tiny dictionary holding only "house"; TRY lists the characters hunspell tries in its
    // edits, which keeps the suggestions for "housse" predictable.
    WriteFile(FDir.filePath("tiny.aff"), "SET UTF-8\nTRY esouhz\n");
    WriteFile(FDir.filePath("tiny.dic"), "1\nhouse\n");
    TSpellDictionaryConfig::Init(FDir.filePath("tiny.aff"), FDir.filePath("tiny.dic"));
    ISpellDictionaryPtr d = GetSpellDictionary();
    auto* intf = dynamic_cast<TSpellDictionaryIntf*>(d.get());
    ASSERT_NE(intf, nullptr);
    EXPECT_EQ(d->GetSuggestions("housse"), QStringList({"house"}));
    EXPECT_EQ(d->GetSuggestions("housse"), QStringList({"house"}));
    EXPECT_EQ(intf->SuggestionSearches(), 1);

    // PutWord adds a word at run time and must clear the cached suggestions, since the new word
    // can now be one of them, as "housses" is for "housse".
    EXPECT_TRUE(d->PutWord("housses"));
    EXPECT_TRUE(d->Spell("housses"));
    EXPECT_EQ(d->CachedSuggestions("housse"), std::nullopt);
    const QStringList after = d->GetSuggestions("housse");
    EXPECT_EQ(intf->SuggestionSearches(), 2);
    EXPECT_TRUE(after.contains("house") && after.contains("housses")) << after.join(",").toStdString();
    // SpellMany gives one result per word, in input order, and sees the added word too.
    EXPECT_EQ(d->SpellMany({"house", "housse", "housses"}), QList<bool>({true, false, true}));
}
