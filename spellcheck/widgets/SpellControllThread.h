// The checking thread of one TOrthova component: reads the tracked controls'
// texts on the user-interface thread, looks new words up in the shared
// dictionary on its own thread, and updates the overlay when a text changed.
// Suggestions are not on that path: the thread finds them in its pauses,
// word by word in menu order (a word the user opens first), and hands each
// to the overlay as it comes.
#pragma once

#include "spellcheck/core/ControlTracker.h"

#include <QMap>
#include <QMutex>
#include <QPointer>
#include <QThread>
#include <QWaitCondition>
#include <atomic>
#include <map>
#include <memory>

namespace orthova {

class TOrthova;
class TSpellCheckInfo;

using TTrackerMap = std::map<int, std::unique_ptr<TControlTracker>>;

class TSpellControllThread : public QThread {
    Q_OBJECT
public:
    TSpellControllThread();
    ~TSpellControllThread() override;

    // Stores the component; call once, before start().
    void ApplyCheker(TOrthova* ACheker);
    // Written false by the component's destructor (user-interface thread);
    // also cuts the current pause short.
    void SetEnabled(bool value);
    bool IsEnabled() const { return FEnabled.load(); }
    // Cycles completed so far (for hosts and tests that watch progress).
    int Cycles() const { return FCycles.load(); }
    // Figures of a finished cycle, in microseconds: the whole cycle without
    // its pause and the part run on the user-interface thread, each elapsed
    // and as processor time of the thread (which a busy machine does not
    // inflate).
    struct TCycleTimes {
        qint64 total = 0;
        qint64 ui = 0;
        qint64 cpu = 0; // of the checking thread, waits for the other one left out
        qint64 uiCpu = 0;
    };
    TCycleTimes LastCycleTimes() const;
    // The same for the last cycle that saw a text change (and so rebuilt
    // or hid the overlay), and how many such cycles ran.
    TCycleTimes LastChangeCycleTimes() const;
    int ChangeCycles() const;
    // Asks for a word's suggestions before the others (user-interface
    // thread: its submenu opened before they were found).
    void RequestSuggestions(const QString& word);

    // The pause between cycles, 500 ms unless a test or a benchmark changes it.
    static void SetCyclePause(int ms);
    static int CyclePause();
    // Stops every checking thread of the process and waits for them on the
    // user-interface thread (host shutdown, tests).
    static void StopAll();
    static int RunningCount();

protected:
    void run() override;

private:
    void Execute();
    void CheckCycle();
    void UpdateTextValues();
    void PrepareTrackers();
    void CallInCorrectFrame();
    void CallCorrectFrame();
    // Runs a method on the user-interface thread and waits; an exception
    // raised there is raised again here.
    void Synchronize(void (TSpellControllThread::*method)());
    // The pause between cycles, spent finding suggestions while some are
    // missing.
    void Pause();
    void PlanSuggestions();
    QStringList NextSuggestionWords();
    bool IsPending(const QString& word) const;
    void FindSuggestions(const QStringList& words);
    // Hands found suggestions to the overlay, without waiting for it.
    void PostSuggestions(const QString& word, const QStringList& suggestions);

    std::atomic<bool> FEnabled{false};
    std::atomic<int> FCycles{0};
    TCycleTimes FCurrent;
    TCycleTimes FLast;
    TCycleTimes FLastChange;
    int FChangeCycles = 0;
    mutable QMutex FTimesLock;
    TOrthova* FOrthova = nullptr;
    std::unique_ptr<TTrackerMap> FInternalWordHelper;
    QMap<int, QString> FTexts;        // read, and freed, on the user-interface thread
    QPointer<TSpellCheckInfo> FFrame; // used on the user-interface thread only
    QStringList FFillOrder;           // words still without suggestions, menu order

    QMutex FPauseLock;
    QWaitCondition FWake;
    QStringList FRequests; // under FPauseLock
};

} // namespace orthova
