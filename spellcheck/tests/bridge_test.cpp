// The bridge's eight entry points, called as the package calls them: looked
// up by name in hunspelldll.so.
#include "spellcheck/core/SpellDictionary.h"
#include "spellcheck/tests/support/SpellTestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <dlfcn.h>
#include <gtest/gtest.h>

using namespace orthova;
using namespace orthova::test;

namespace {

// Each test opens the library afresh with RTLD_NOW, so an unresolved symbol fails at load time. It
// then resolves the eight entry points by name.
class Bridge : public ::testing::Test {
protected:
    void SetUp() override
    {
        FLib = dlopen((BinDir() + "/hunspelldll.so").toUtf8().constData(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(FLib, nullptr) << dlerror();
        Get("hunspell_initialize", E.hunspell_initialize);
        Get("hunspell_uninitialize", E.hunspell_uninitialize);
        Get("hunspell_spell", E.hunspell_spell);
        Get("hunspell_suggest", E.hunspell_suggest);
        Get("hunspell_suggest_auto", E.hunspell_suggest_auto);
        Get("hunspell_suggest_free", E.hunspell_suggest_free);
        Get("hunspell_get_dic_encoding", E.hunspell_get_dic_encoding);
        Get("hunspell_put_word", E.hunspell_put_word);
    }
    void TearDown() override
    {
        if (FLib)
            dlclose(FLib);
    }
    // A failed ASSERT returns only from Get, and SetUp carries on. gtest still records the fatal
    // failure and skips the test body.
    template <typename F>
    void Get(const char* name, F& entry)
    {
        entry = reinterpret_cast<F>(dlsym(FLib, name));
        ASSERT_NE(entry, nullptr) << name;
    }

    void* FLib = nullptr;
    THunspellEntries E;
};

// Copies n suggestions as UTF-8, then hands the list back to the bridge's own free function. With
// n of 0 nothing is freed.
QStringList Take(THunspellEntries& e, THunHandle h, int n, char** list)
{
    QStringList result;
    for (int i = 0; i < n; ++i)
        result << QString::fromUtf8(list[i]);
    if (n > 0)
        e.hunspell_suggest_free(h, list, n);
    return result;
}

} // namespace

TEST_F(Bridge, EntryPointsOverTheMergedDictionary)
{
    // One handle over the merged pair answers for both Cyrillic and Latin words, as the checks
    // below exercise.
    const QByteArray aff = DictPath("ru-en.aff").toUtf8(), dic = DictPath("ru-en.dic").toUtf8();
    THunHandle h = E.hunspell_initialize(aff.constData(), dic.constData());
    ASSERT_NE(h, nullptr);
    EXPECT_STREQ(E.hunspell_get_dic_encoding(h), "UTF-8");
    EXPECT_NE(E.hunspell_spell(h, "ёлка"), 0);
    EXPECT_EQ(E.hunspell_spell(h, "ёлкаа"), 0);

    char** list = nullptr;
    int n = E.hunspell_suggest(h, "ёлкаа", &list);
    EXPECT_TRUE(Take(E, h, n, list).contains("ёлка"));

    // A word with no plausible neighbour gives a count of 0 and a null list, which Take then
    // leaves unfreed.
    n = E.hunspell_suggest(h, "qxqxqxqxqxqxqz", &list);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(list, nullptr);

    n = E.hunspell_suggest_auto(h, "house", &list);
    EXPECT_EQ(n, 0) << "a correct word gets no automatic suggestions";
    // A misspelt word does get automatic suggestions, unlike the correct one just above.
    n = E.hunspell_suggest_auto(h, "hous", &list);
    EXPECT_TRUE(Take(E, h, n, list).contains("house"));

    // The word is rejected first. put_word returns 0 and makes the same handle accept it
    // afterwards.
    EXPECT_EQ(E.hunspell_spell(h, "Orthova"), 0);
    EXPECT_EQ(E.hunspell_put_word(h, "Orthova"), 0);
    EXPECT_NE(E.hunspell_spell(h, "Orthova"), 0);
    E.hunspell_uninitialize(h);
}

TEST_F(Bridge, InitializeRefusesWhatIsNoDictionary)
{
    // Three refusals are checked: a missing .dic, a folder in place of a file, and a file whose
    // first line is not the word count a Hunspell .dic starts with.
    QTemporaryDir dir;
    const QByteArray aff = DictPath("ru-en.aff").toUtf8();
    EXPECT_EQ(E.hunspell_initialize(aff.constData(), "/no/such/file.dic"), nullptr);
    EXPECT_EQ(E.hunspell_initialize(aff.constData(), dir.path().toUtf8().constData()), nullptr);
    QFile bad(dir.filePath("bad.dic"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("word\nother\n");
    bad.close();
    EXPECT_EQ(E.hunspell_initialize(aff.constData(), bad.fileName().toUtf8().constData()), nullptr);
    E.hunspell_uninitialize(nullptr); // harmless
}
