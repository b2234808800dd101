// The suggestion cache on its own: one search per word, waiting callers,
// a failing search, forgetting, and the capacity.
#include "common/tests/QtPrinters.h"
#include "spellcheck/core/SuggestionCache.h"

#include <QThread>
#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>

using namespace orthova;

TEST(SuggestionCache, OneSearchPerWordWhileOthersWait)
{
    // Default capacity; only the capacity test passes a size.
    TSuggestionCache cache;
    std::atomic<int> searches{0};
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // Every caller blocks on the shared future until release, which keeps the first search in
    // progress while the others arrive.
    auto slow = [&](const QString& w) {
        ++searches;
        released.wait();
        return QStringList({w + "!"});
    };
    std::vector<std::future<QStringList>> callers;
    for (int i = 0; i < 4; ++i)
        callers.push_back(std::async(std::launch::async, [&] { return cache.Get("teh", slow); }));
    QThread::msleep(50); // lets the others line up behind the first (either way one search)
    EXPECT_EQ(cache.Find("teh"), std::nullopt) << "not kept before it is found";
    release.set_value();
    for (auto& c : callers)
        EXPECT_EQ(c.get(), QStringList({"teh!"}));
    // All four callers got the result from a single search; the later Get is served from the cache
    // without searching.
    EXPECT_EQ(searches, 1);
    EXPECT_EQ(cache.Find("teh"), QStringList({"teh!"}));
    EXPECT_EQ(cache.Get("teh", slow), QStringList({"teh!"}));
    EXPECT_EQ(searches, 1);
}

TEST(SuggestionCache, AFailedSearchIsNotKeptAndTheNextCallerSearchesAgain)
{
    TSuggestionCache cache;
    int searches = 0;
    // The search's exception is expected to reach the caller of Get unchanged.
    EXPECT_THROW(cache.Get("teh",
                           [&](const QString&) -> QStringList {
                               ++searches;
                               throw std::runtime_error("engine gone");
                           }),
                 std::runtime_error);
    EXPECT_EQ(cache.Find("teh"), std::nullopt);
    EXPECT_EQ(cache.Get("teh",
                        [&](const QString&) {
                            ++searches;
                            return QStringList({"the"});
                        }),
              QStringList({"the"}));
    // The failure stored nothing, so the second Get searched again and its result is the only
    // entry.
    EXPECT_EQ(searches, 2);
    EXPECT_EQ(cache.Size(), 1);
}

TEST(SuggestionCache, ClearForgetsEvenASearchUnderWay)
{
    TSuggestionCache cache;
    cache.Get("a", [](const QString&) { return QStringList({"x"}); });
    std::promise<void> started, release;
    auto running = std::async(std::launch::async, [&] {
        return cache.Get("b", [&](const QString&) {
            started.set_value();
            release.get_future().wait();
            return QStringList({"old"});
        });
    });
    // Waiting for `started` makes sure Clear runs while "b" is still being searched.
    started.get_future().wait();
    cache.Clear();
    release.set_value();
    EXPECT_EQ(running.get(), QStringList({"old"})) << "its caller still gets it";
    EXPECT_EQ(cache.Find("a"), std::nullopt);
    EXPECT_EQ(cache.Find("b"), std::nullopt) << "but it is not kept";
    EXPECT_EQ(cache.Size(), 0);
}

TEST(SuggestionCache, TheOldestWordsGoFirstBeyondTheCapacity)
{
    // Capacity 3, so five words leave the last three.
    TSuggestionCache cache(3);
    // The words are stored in order with no reads in between, so this cannot tell eviction by age
    // from eviction by last use.
    for (const char* w : {"a", "b", "c", "d", "e"})
        cache.Get(w, [](const QString& word) { return QStringList({word}); });
    EXPECT_EQ(cache.Size(), 3);
    EXPECT_EQ(cache.Find("a"), std::nullopt);
    EXPECT_EQ(cache.Find("b"), std::nullopt);
    for (const char* w : {"c", "d", "e"})
        EXPECT_EQ(cache.Find(w), QStringList({w}));
}
