// Suggestions already found, by word, for every thread of the process: a
// word's suggestions are searched for once, and a caller asking while the
// search runs waits for its result instead of searching again.
#pragma once

#include <QHash>
#include <QQueue>
#include <QString>
#include <QStringList>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace orthova {

class TSuggestionCache {
public:
    using TSearch = std::function<QStringList(const QString&)>;

    explicit TSuggestionCache(int capacity = 20000) : FCapacity(capacity) {}

    // The word's suggestions: kept ones, or those `search` finds now.
    QStringList Get(const QString& word, const TSearch& search);
    // Without waiting: the kept suggestions, if the word has any yet.
    std::optional<QStringList> Find(const QString& word) const;
    // Forgets every word (the dictionary changed). A search running now
    // still answers its callers, but its result is not kept.
    void Clear();
    int Size() const;

private:
    struct TEntry {
        bool done = false;
        bool failed = false;
        QStringList suggestions;
    };

    void Evict();

    const int FCapacity;
    mutable std::mutex FLock;
    std::condition_variable FDone;
    QHash<QString, std::shared_ptr<TEntry>> FEntries;
    QQueue<QString> FOrder; // oldest first, for eviction
};

} // namespace orthova
