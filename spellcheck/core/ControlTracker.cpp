/*
 * Keeps one control's words and the misspelt words found among them. PrepareWordList compares the
 * comma-joined words with the last text and clears the mistakes only when they differ; ChangeState
 * reports whether they did. Mistakes live in a hash with their suggestions, FMistakeOrder keeps
 * the order they were found in, and FPending holds those added by AddIncorrectPending until
 * SetSuggestions fills them in.
 */
#include "spellcheck/core/ControlTracker.h"

#include "spellcheck/core/WordSplitter.h"

#include <stdexcept>

namespace orthova {

void TControlTracker::PrepareWordList(const QString& aInput)
{
    QString joined = JoinWords(aInput);
    // Set on every call, so an unchanged text leaves ChangeState false.
    FChangeState = joined != FJoined;
    if (!FChangeState)
        return;
    FJoined = std::move(joined);
    // JoinWords adds a trailing comma when a separator follows the last word, so "cat dog." gives
    // "cat,dog," and the list "cat", "dog", "".
    FAllWordList = FJoined.isEmpty() ? QStringList() : FJoined.split(u',');
    FIncorrectWordList.clear();
    FMistakeOrder.clear();
    FPending.clear();
}

bool TControlTracker::InList(const QString& aWord) const
{
    return FIncorrectWordList.contains(aWord);
}

void TControlTracker::AddIncorrect(const QString& aWord, const QStringList& Suggest)
{
    // A word already in the table keeps its first suggestions and its place in the order.
    if (InList(aWord))
        return;
    FIncorrectWordList.insert(aWord, Suggest);
    FMistakeOrder.append(aWord);
}

void TControlTracker::AddIncorrectPending(const QString& aWord)
{
    if (InList(aWord))
        return;
    AddIncorrect(aWord, {});
    FPending.insert(aWord);
}

bool TControlTracker::HasSuggestions(const QString& aWord) const
{
    return InList(aWord) && !FPending.contains(aWord);
}

QStringList TControlTracker::Suggessions(const QString& aWord) const
{
    auto it = FIncorrectWordList.constFind(aWord);
    // Callers must check InList first; an absent word throws.
    if (it == FIncorrectWordList.constEnd())
        throw std::out_of_range("TControlTracker: word is not in the mistakes table");
    return *it;
}

void TControlTracker::SetSuggestions(const QString& aWord, const QStringList& Suggest)
{
    auto it = FIncorrectWordList.find(aWord);
    // A word not in the table is ignored.
    if (it != FIncorrectWordList.end()) {
        *it = Suggest;
        FPending.remove(aWord);
    }
}

QStringList TControlTracker::GetMistakes() const
{
    return FMistakeOrder;
}

QStringList TControlTracker::PendingWords() const
{
    QStringList pending;
    if (FPending.isEmpty())
        return pending;
    // Walks FMistakeOrder because the set has no order.
    for (const QString& word : FMistakeOrder) {
        if (FPending.contains(word))
            pending << word;
    }
    return pending;
}

} // namespace orthova
