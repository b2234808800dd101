/*
 * Each word maps to a shared entry that one caller fills by running the search outside the lock,
 * while later callers for the same word wait on FDone. A failed search removes its entry and wakes
 * the waiters, who look again and may run the search themselves. FOrder records when words were
 * added, so Evict can drop the oldest finished entries once the table outgrows FCapacity.
 */
#include "spellcheck/core/SuggestionCache.h"

namespace orthova {

QStringList TSuggestionCache::Get(const QString& word, const TSearch& search)
{
    std::unique_lock lock(FLock);
    std::shared_ptr<TEntry> entry;
    for (;;) {
        auto it = FEntries.constFind(word);
        if (it == FEntries.constEnd())
            break;
        // The waiter holds its own reference, so the entry outlives a Clear that removes it from
        // the table.
        std::shared_ptr<TEntry> running = *it;
        FDone.wait(lock, [&] { return running->done || running->failed; });
        if (running->done)
            return running->suggestions;
        // That search failed; look again (maybe this caller searches now).
    }
    entry = std::make_shared<TEntry>();
    FEntries.insert(word, entry);
    FOrder.enqueue(word);
    lock.unlock();

    QStringList suggestions;
    try {
        suggestions = search(word);
    } catch (...) {
        lock.lock();
        entry->failed = true;
        // Removed only if the table still holds this entry; after a Clear another caller may own
        // the word.
        if (FEntries.value(word) == entry) {
            FEntries.remove(word);
            FOrder.removeOne(word);
        }
        FDone.notify_all();
        throw;
    }
    lock.lock();
    // After a Clear the entry is no longer in the table, so the result reaches this caller and its
    // waiters but is not kept.
    entry->suggestions = suggestions;
    entry->done = true;
    FDone.notify_all();
    Evict();
    return suggestions;
}

std::optional<QStringList> TSuggestionCache::Find(const QString& word) const
{
    std::lock_guard lock(FLock);
    const std::shared_ptr<TEntry> entry = FEntries.value(word);
    if (!entry || !entry->done)
        return std::nullopt;
    return entry->suggestions;
}

void TSuggestionCache::Clear()
{
    std::lock_guard lock(FLock);
    FEntries.clear();
    FOrder.clear();
}

int TSuggestionCache::Size() const
{
    std::lock_guard lock(FLock);
    return int(FEntries.size());
}

void TSuggestionCache::Evict()
{
    // Oldest words first; a word still being searched for stays.
    qsizetype rounds = FOrder.size();
    while (FEntries.size() > FCapacity && rounds-- > 0) {
        const QString oldest = FOrder.dequeue();
        const std::shared_ptr<TEntry> entry = FEntries.value(oldest);
        if (entry && !entry->done)
            FOrder.enqueue(oldest);
        else
            FEntries.remove(oldest);
    }
}

} // namespace orthova
