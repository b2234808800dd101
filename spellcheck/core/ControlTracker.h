// Per-control state of the checking thread: the control's words and the
// misspelt ones with their suggestions. Two threads use it in turns (see
// TSpellControllThread), so it has no lock.
#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

namespace orthova {

class TControlTracker {
public:
    // Splits the text into words; a different word list replaces the old one
    // and empties the mistakes table.
    void PrepareWordList(const QString& aInput);
    bool InList(const QString& aWord) const;
    void AddIncorrect(const QString& aWord, const QStringList& Suggest);
    // Adds a misspelt word whose suggestions are still to come.
    void AddIncorrectPending(const QString& aWord);
    QStringList Suggessions(const QString& aWord) const;
    // Whether a word of the table has its suggestions yet.
    bool HasSuggestions(const QString& aWord) const;
    // Fills in the suggestions of a word already in the table.
    void SetSuggestions(const QString& aWord, const QStringList& Suggest);
    QStringList GetMistakes() const;
    // The words of the table still without suggestions, in table order.
    QStringList PendingWords() const;

    bool ChangeState() const { return FChangeState; }
    const QStringList& ControlledList() const { return FAllWordList; }
    QStringList MistakeWords() const { return GetMistakes(); }

private:
    bool FChangeState = false;
    QString FJoined; // FAllWordList as comma text
    QStringList FAllWordList;
    QHash<QString, QStringList> FIncorrectWordList;
    QStringList FMistakeOrder; // keys in the order they were found
    QSet<QString> FPending;    // keys whose suggestions are still to come
};

} // namespace orthova
