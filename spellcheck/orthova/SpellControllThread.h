// The checking thread of one TOrthova component: reads the tracked controls'
// texts on the user-interface thread, looks new words up in the shared
// dictionary on its own thread, and updates the overlay when a text changed.
#pragma once

#include "spellcheck/orthova/ControlTracker.h"

#include <QMap>
#include <QMutex>
#include <QThread>
#include <QWaitCondition>
#include <atomic>
#include <map>
#include <memory>

namespace orthova {

class TOrthova;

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
    // Figures of the last finished cycle, in microseconds: the whole cycle
    // without its pause, the part run on the user-interface thread, and the
    // part spent getting suggestions.
    struct TCycleTimes {
        qint64 total = 0;
        qint64 ui = 0;
        qint64 suggestions = 0;
    };
    TCycleTimes LastCycleTimes() const;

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
    void Pause();

    std::atomic<bool> FEnabled{false};
    std::atomic<int> FCycles{0};
    TCycleTimes FCurrent;
    TCycleTimes FLast;
    mutable QMutex FTimesLock;
    TOrthova* FOrthova = nullptr;
    std::unique_ptr<TTrackerMap> FInternalWordHelper;
    QMap<int, QString> FTexts; // read on the user-interface thread

    QMutex FPauseLock;
    QWaitCondition FWake;
};

} // namespace orthova
