// The process-wide spell dictionary: the hunspell bridge loaded at run time
// from the library's folder, one affix file and one word list.
#pragma once

#include "spellcheck/core/SuggestionCache.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace orthova {

// Reference counting is std::shared_ptr's: the dictionary lives while the
// configuration or any caller holds it.
class ISpellDictionary {
public:
    static constexpr const char* IID = "{E3E4E524-AC5D-441C-907D-810B1DBD4680}";
    virtual ~ISpellDictionary() = default;
    virtual bool Spell(const QString& word) = 0;
    virtual QStringList GetSuggestions(const QString& word) = 0;
    virtual QString GetDicEncoding() = 0;
    // Suggestions for several words, in their order; may ask several engine
    // instances at once.
    virtual QList<QStringList> GetSuggestionsMany(const QStringList& words) = 0;
    // Spell for several words, in their order, in one turn at the engine: a
    // checking cycle waits at most for the suggestion search under way.
    virtual QList<bool> SpellMany(const QStringList& words) = 0;
    // A word's suggestions if they were found already; never searches.
    virtual std::optional<QStringList> CachedSuggestions(const QString& word) = 0;
    // Adds a word to the loaded dictionary (hunspell_put_word); suggestions
    // found so far are forgotten, as they may change. False when refused.
    virtual bool PutWord(const QString& word) = 0;
};
using ISpellDictionaryPtr = std::shared_ptr<ISpellDictionary>;

// Entry points of the bridge; strings are UTF-8 on this platform.
using THunHandle = void*;
struct THunspellEntries {
    THunHandle (*hunspell_initialize)(const char*, const char*) = nullptr;
    void (*hunspell_uninitialize)(THunHandle) = nullptr;
    int (*hunspell_spell)(THunHandle, const char*) = nullptr;
    int (*hunspell_suggest)(THunHandle, const char*, char***) = nullptr;
    int (*hunspell_suggest_auto)(THunHandle, const char*, char***) = nullptr;
    void (*hunspell_suggest_free)(THunHandle, char**, int) = nullptr;
    const char* (*hunspell_get_dic_encoding)(THunHandle) = nullptr;
    int (*hunspell_put_word)(THunHandle, const char*) = nullptr;
};

class TSpellDictionaryIntf : public ISpellDictionary {
public:
    // The loading sequence; throws Exception or EOSError and releases what it
    // took on failure.
    TSpellDictionaryIntf(const QString& affPath, const QString& dictPath, const QString& libraryPath);
    ~TSpellDictionaryIntf() override;
    TSpellDictionaryIntf(const TSpellDictionaryIntf&) = delete;
    TSpellDictionaryIntf& operator=(const TSpellDictionaryIntf&) = delete;

    bool Spell(const QString& word) override;
    // Searched for once per word and kept (see TSuggestionCache).
    QStringList GetSuggestions(const QString& word) override;
    QString GetDicEncoding() override;
    QList<QStringList> GetSuggestionsMany(const QStringList& words) override;
    QList<bool> SpellMany(const QStringList& words) override;
    std::optional<QStringList> CachedSuggestions(const QString& word) override;
    bool PutWord(const QString& word) override;

    // Suggestion searches run by the engines of this instance so far.
    int SuggestionSearches() const { return FSearches.load(); }
    // Instances alive in the process (each holds one loaded engine).
    static int InstanceCount();

private:
    // One engine serves one call at a time. Spell checks go before waiting
    // suggestion searches, which take a hundred times longer.
    class TEngineTurns {
    public:
        void Enter(bool spelling);
        void Leave();

    private:
        std::mutex FLock;
        std::condition_variable FFree;
        bool FBusy = false;
        int FSpellersWaiting = 0;
    };
    struct TTurn {
        TTurn(TEngineTurns& turns, bool spelling) : FTurns(turns) { FTurns.Enter(spelling); }
        ~TTurn() { FTurns.Leave(); }
        TEngineTurns& FTurns;
    };
    // One more engine on the same files, used only for suggestions.
    struct TEngine {
        THunHandle handle = nullptr;
        std::mutex lock;
    };

    void Release();
    QStringList SuggestWith(THunHandle engine, const QString& word);
    void EnsureHelpers(int count);

    void* FDLLHandle = nullptr;
    THunHandle FPSpell = nullptr;
    THunspellEntries FEntries;
    TEngineTurns FTurns; // of the main engine
    TSuggestionCache FCache;
    std::atomic<int> FSearches{0};
    QByteArray FAffPath;
    QByteArray FDictPath;
    std::mutex FHelpersLock;
    std::vector<std::unique_ptr<TEngine>> FHelpers;
};

class TSpellDictionaryConfig {
public:
    TSpellDictionaryConfig() = delete;

    // Relative paths are taken below the library's own folder.
    static void Init(const QString& affPath, const QString& dictPath);
    static ISpellDictionaryPtr get_Dictionary();

    static QString AffPath();
    static QString DictPath();
    // The bridge's file, relative to the library folder unless absolute.
    static QString EngineLibrary();
    static void SetEngineLibrary(const QString& path);
    // How many extra engine instances may compute suggestions in parallel
    // (each holds its own copy of the dictionary); 0 keeps them serial.
    static void SetSuggestionEngines(int count);
    static int SuggestionEngines();
    // Clears the paths and drops the shared dictionary (module unload).
    static void Finalize();

private:
    static QString Resolve(const QString& path);
};

ISpellDictionaryPtr GetSpellDictionary();

} // namespace orthova
