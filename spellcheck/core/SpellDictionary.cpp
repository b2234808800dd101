/*
 * Loads the hunspell bridge with dlopen, resolves its entry points and opens one main engine on
 * the affix and word files. Calls on that engine take turns through TEngineTurns, where waiting
 * spell checks go before waiting suggestion searches. Suggestions pass through a TSuggestionCache,
 * and GetSuggestionsMany may load helper engines on the same files to search side by side once
 * SetSuggestionEngines allows two or more. TSpellDictionaryConfig keeps the paths and one shared
 * dictionary under gConfigLock, creates the dictionary on first request and drops it whenever the
 * configuration changes.
 */
#include "spellcheck/core/SpellDictionary.h"

#include "spellcheck/core/LibraryPath.h"
#include "spellcheck/core/OrthovaErrors.h"
#include "spellcheck/core/OrthovaTexts.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <thread>
#include <dlfcn.h>

namespace orthova {

namespace {

// Guards the three paths and gDictionary below.
std::mutex gConfigLock;
QString gAffPath;
QString gDictPath;
// Resolved against the library's folder when the dictionary is created, as it is relative.
QString gEngineLibrary = QStringLiteral("hunspelldll.so");
ISpellDictionaryPtr gDictionary;
std::atomic<int> gInstances{0};
// Serial by default: hunspell times its later suggestion phases with the
// process's CPU clock, so engines working side by side cut each other's
// lists short.
std::atomic<int> gSuggestionEngines{0};

bool FileExists(const QString& path)
{
    return QFileInfo(path).isFile();
}

// Leaves the entry null when the bridge lacks the symbol; the constructor checks the required
// ones.
template <typename F>
void Lookup(void* handle, const char* name, F& entry)
{
    entry = reinterpret_cast<F>(dlsym(handle, name));
}

// Defaults as the package installs them; the host may call Init again.
struct DefaultConfig {
    // Defined after the globals it uses, so within this file they are constructed before it and
    // destroyed after it.
    DefaultConfig() { TSpellDictionaryConfig::Init("dict/ru-en.aff", "dict/ru-en.dic"); }
    ~DefaultConfig() { TSpellDictionaryConfig::Finalize(); }
};
DefaultConfig gDefaultConfig;

} // namespace

TSpellDictionaryIntf::TSpellDictionaryIntf(const QString& affPath, const QString& dictPath, const QString& libraryPath)
{
    FPSpell = nullptr;
    // The files are checked before the bridge is loaded, so a missing file fails without touching
    // dlopen.
    if (!FileExists(affPath))
        throw Exception(texts::LoadError + affPath);
    if (!FileExists(dictPath))
        throw Exception(texts::LoadError + dictPath);
    // RTLD_NOW resolves the bridge's symbols at load time, so a broken bridge fails here;
    // RTLD_LOCAL keeps them out of the process's global symbol table.
    FDLLHandle = dlopen(QFile::encodeName(libraryPath).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!FDLLHandle) {
        const char* why = dlerror();
        throw EOSError(ENOENT, QString::fromLocal8Bit(why ? why : "dlopen failed"), texts::LoadError + libraryPath);
    }
    Lookup(FDLLHandle, "hunspell_initialize", FEntries.hunspell_initialize);
    Lookup(FDLLHandle, "hunspell_uninitialize", FEntries.hunspell_uninitialize);
    Lookup(FDLLHandle, "hunspell_spell", FEntries.hunspell_spell);
    Lookup(FDLLHandle, "hunspell_suggest", FEntries.hunspell_suggest);
    // hunspell_suggest_auto and hunspell_put_word are not required below; PutWord checks its entry
    // before use.
    Lookup(FDLLHandle, "hunspell_suggest_auto", FEntries.hunspell_suggest_auto);
    Lookup(FDLLHandle, "hunspell_suggest_free", FEntries.hunspell_suggest_free);
    Lookup(FDLLHandle, "hunspell_get_dic_encoding", FEntries.hunspell_get_dic_encoding);
    Lookup(FDLLHandle, "hunspell_put_word", FEntries.hunspell_put_word);
    // A bridge without the calls we make would crash later; refuse it now.
    if (!FEntries.hunspell_initialize || !FEntries.hunspell_uninitialize || !FEntries.hunspell_spell ||
        !FEntries.hunspell_suggest || !FEntries.hunspell_suggest_free || !FEntries.hunspell_get_dic_encoding) {
        // A constructor that throws runs no destructor, so the library is closed here by hand.
        Release();
        throw EOSError(ENOSYS, QStringLiteral("missing entry point"), texts::LoadError + libraryPath);
    }
    // Kept as bytes because EnsureHelpers loads more engines from the same files later.
    FAffPath = affPath.toUtf8();
    FDictPath = dictPath.toUtf8();
    FPSpell = FEntries.hunspell_initialize(FAffPath.constData(), FDictPath.constData());
    if (!FPSpell) {
        Release();
        throw Exception(texts::DictionaryNotLoaded);
    }
    // Counted only after a full success, matching the decrement in the destructor.
    ++gInstances;
}

TSpellDictionaryIntf::~TSpellDictionaryIntf()
{
    --gInstances;
    Release();
}

int TSpellDictionaryIntf::InstanceCount()
{
    return gInstances;
}

// Helper and main engines go before dlclose, because the uninitialize entry lives in the library
// being closed.
void TSpellDictionaryIntf::Release()
{
    for (auto& helper : FHelpers)
        FEntries.hunspell_uninitialize(helper->handle);
    FHelpers.clear();
    if (FPSpell) {
        FEntries.hunspell_uninitialize(FPSpell);
        FPSpell = nullptr;
    }
    if (FDLLHandle) {
        dlclose(FDLLHandle);
        FDLLHandle = nullptr;
    }
}

void TSpellDictionaryIntf::TEngineTurns::Enter(bool spelling)
{
    std::unique_lock lock(FLock);
    // Registered before waiting, so suggestion callers stay blocked while any speller waits.
    // Example: engine busy with a search, speller A and search B waiting; on Leave, B's predicate
    // fails while the count is 1, A enters and decrements it, then B goes after A leaves.
    if (spelling)
        ++FSpellersWaiting;
    FFree.wait(lock, [&] { return !FBusy && (spelling || FSpellersWaiting == 0); });
    if (spelling)
        --FSpellersWaiting;
    FBusy = true;
}

void TSpellDictionaryIntf::TEngineTurns::Leave()
{
    {
        std::lock_guard lock(FLock);
        FBusy = false;
    }
    // notify_all because waiters test different conditions; waking only one could wake a search
    // that must keep waiting.
    FFree.notify_all();
}

bool TSpellDictionaryIntf::Spell(const QString& word)
{
    // Converted before the turn so the engine is held only for the hunspell call.
    const QByteArray bytes = word.toUtf8();
    TTurn turn(FTurns, true);
    return FEntries.hunspell_spell(FPSpell, bytes.constData()) != 0;
}

QList<bool> TSpellDictionaryIntf::SpellMany(const QStringList& words)
{
    QList<QByteArray> bytes;
    bytes.reserve(words.size());
    for (const QString& word : words)
        bytes << word.toUtf8();
    QList<bool> correct;
    correct.reserve(words.size());
    // One turn for the whole list, so no suggestion search slips in between words.
    TTurn turn(FTurns, true);
    for (const QByteArray& word : std::as_const(bytes))
        correct << (FEntries.hunspell_spell(FPSpell, word.constData()) != 0);
    return correct;
}

QStringList TSpellDictionaryIntf::SuggestWith(THunHandle engine, const QString& word)
{
    const QByteArray bytes = word.toUtf8();
    char** list = nullptr;
    // Counts every search, including those that find nothing.
    ++FSearches;
    int n = FEntries.hunspell_suggest(engine, bytes.constData(), &list);
    QStringList result;
    // A zero-length list is not freed, as the bridge's header allows.
    if (n <= 0)
        return result;
    result.reserve(n);
    for (int i = 0; i < n; ++i)
        result << QString::fromUtf8(list[i]);
    FEntries.hunspell_suggest_free(engine, list, n);
    return result;
}

QStringList TSpellDictionaryIntf::GetSuggestions(const QString& word)
{
    return FCache.Get(word, [this](const QString& w) {
        // The turn is taken inside the search callback, so cache hits and waits on another
        // thread's search never hold the engine.
        TTurn turn(FTurns, false);
        return SuggestWith(FPSpell, w);
    });
}

std::optional<QStringList> TSpellDictionaryIntf::CachedSuggestions(const QString& word)
{
    return FCache.Find(word);
}

bool TSpellDictionaryIntf::PutWord(const QString& word)
{
    // False when the bridge has no hunspell_put_word.
    if (!FEntries.hunspell_put_word)
        return false;
    const QByteArray bytes = word.toUtf8();
    bool added;
    {
        TTurn turn(FTurns, true);
        // The result reports the main engine only; helper results are ignored.
        added = FEntries.hunspell_put_word(FPSpell, bytes.constData()) == 0;
    }
    {
        std::lock_guard lock(FHelpersLock);
        for (auto& helper : FHelpers) {
            // Each helper's lock keeps the word from being added in the middle of that helper's
            // search.
            std::lock_guard engine(helper->lock);
            FEntries.hunspell_put_word(helper->handle, bytes.constData());
        }
    }
    // Cleared after every engine has the word, so later searches see it.
    FCache.Clear();
    return added;
}

void TSpellDictionaryIntf::EnsureHelpers(int count)
{
    // Loaded side by side, as each load takes as long as the first one.
    std::lock_guard lock(FHelpersLock);
    // Holding FHelpersLock through the loads makes a concurrent caller wait instead of loading
    // duplicates.
    const int missing = count - int(FHelpers.size());
    if (missing <= 0)
        return;
    // Each loader thread writes only its own slot.
    std::vector<THunHandle> loaded(missing, nullptr);
    std::vector<std::thread> loaders;
    for (int i = 0; i < missing; ++i)
        loaders.emplace_back(
            [&, i] { loaded[i] = FEntries.hunspell_initialize(FAffPath.constData(), FDictPath.constData()); });
    for (auto& t : loaders)
        t.join();
    for (THunHandle h : loaded) {
        // A failed load is skipped, so FHelpers may stay short and a later call tries again.
        if (!h)
            continue;
        FHelpers.push_back(std::make_unique<TEngine>());
        FHelpers.back()->handle = h;
    }
}

QList<QStringList> TSpellDictionaryIntf::GetSuggestionsMany(const QStringList& words)
{
    QList<QStringList> results(words.size());
    // Example: with four engines allowed, three words want three helpers; one word wants one,
    // which takes the serial path.
    const int wanted = std::min<int>(int(words.size()), gSuggestionEngines.load());
    if (wanted >= 2)
        EnsureHelpers(wanted);
    std::vector<TEngine*> engines;
    {
        std::lock_guard lock(FHelpersLock);
        for (auto& helper : FHelpers)
            if (int(engines.size()) < wanted)
                engines.push_back(helper.get());
    }
    // Fewer than two helpers: the words go one by one through the main engine and its turns.
    if (engines.size() < 2) {
        for (qsizetype i = 0; i < words.size(); ++i)
            results[i] = GetSuggestions(words[i]);
        return results;
    }
    // Each worker takes the next unclaimed index, so every word is searched by exactly one worker
    // and each result slot has one writer.
    std::atomic<qsizetype> next{0};
    std::vector<std::thread> workers;
    for (TEngine* engine : engines) {
        workers.emplace_back([&, engine] {
            for (qsizetype i = next++; i < words.size(); i = next++) {
                // The shared cache still stops two workers, or another thread, from searching the
                // same word twice.
                results[i] = FCache.Get(words[i], [&](const QString& w) {
                    std::lock_guard lock(engine->lock);
                    return SuggestWith(engine->handle, w);
                });
            }
        });
    }
    for (auto& t : workers)
        t.join();
    return results;
}

QString TSpellDictionaryIntf::GetDicEncoding()
{
    TTurn turn(FTurns, true);
    const char* encoding = FEntries.hunspell_get_dic_encoding(FPSpell);
    // A null encoding becomes an empty string.
    return QString::fromUtf8(encoding ? encoding : "");
}

QString TSpellDictionaryConfig::Resolve(const QString& path)
{
    // Example: "dict/ru-en.aff" becomes the library folder followed by "dict/ru-en.aff"; empty and
    // absolute paths pass through.
    if (path.isEmpty() || QDir::isAbsolutePath(path))
        return path;
    return GetLibraryPath() + path;
}

void TSpellDictionaryConfig::Init(const QString& affPath, const QString& dictPath)
{
    ISpellDictionaryPtr old;
    {
        std::lock_guard lock(gConfigLock);
        gAffPath = Resolve(affPath);
        gDictPath = Resolve(dictPath);
        // The next get_Dictionary builds a new dictionary on the new paths.
        old.swap(gDictionary);
    }
    // The old instance goes when its last user lets it go, outside the lock.
}

ISpellDictionaryPtr TSpellDictionaryConfig::get_Dictionary()
{
    // The lock makes the first creation safe when several checking threads
    // ask at once; the loser of the race gets the winner's dictionary.
    std::lock_guard lock(gConfigLock);
    if (!gDictionary)
        gDictionary = std::make_shared<TSpellDictionaryIntf>(gAffPath, gDictPath, Resolve(gEngineLibrary));
    return gDictionary;
}

QString TSpellDictionaryConfig::AffPath()
{
    std::lock_guard lock(gConfigLock);
    return gAffPath;
}

QString TSpellDictionaryConfig::DictPath()
{
    std::lock_guard lock(gConfigLock);
    return gDictPath;
}

QString TSpellDictionaryConfig::EngineLibrary()
{
    std::lock_guard lock(gConfigLock);
    return Resolve(gEngineLibrary);
}

void TSpellDictionaryConfig::SetEngineLibrary(const QString& path)
{
    // Declared before the guard, so it is destroyed after the guard unlocks and the old
    // dictionary's unload runs outside the lock.
    ISpellDictionaryPtr old;
    std::lock_guard lock(gConfigLock);
    gEngineLibrary = path;
    old.swap(gDictionary);
}

void TSpellDictionaryConfig::SetSuggestionEngines(int count)
{
    // Negative counts become 0.
    gSuggestionEngines = std::max(0, count);
}

int TSpellDictionaryConfig::SuggestionEngines()
{
    return gSuggestionEngines;
}

void TSpellDictionaryConfig::Finalize()
{
    ISpellDictionaryPtr old;
    std::lock_guard lock(gConfigLock);
    gAffPath.clear();
    gDictPath.clear();
    old.swap(gDictionary);
}

ISpellDictionaryPtr GetSpellDictionary()
{
    // May throw Exception or EOSError when the dictionary has to be created.
    return TSpellDictionaryConfig::get_Dictionary();
}

} // namespace orthova
