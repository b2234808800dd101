#include "spellcheck/orthova/SpellControllThread.h"

#include "spellcheck/orthova/ControlText.h"
#include "spellcheck/orthova/Orthova.h"
#include "spellcheck/orthova/SpellCheckInfo.h"
#include "spellcheck/orthova/SpellDictionary.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <exception>

namespace orthova {

namespace {

std::atomic<int> gCyclePause{500};
QMutex gThreadsLock;
QSet<TSpellControllThread*> gThreads;

} // namespace

TSpellControllThread::TSpellControllThread()
{
    QMutexLocker lock(&gThreadsLock);
    gThreads.insert(this);
}

TSpellControllThread::~TSpellControllThread()
{
    {
        QMutexLocker lock(&gThreadsLock);
        gThreads.remove(this);
    }
    wait();
}

void TSpellControllThread::ApplyCheker(TOrthova* ACheker)
{
    FOrthova = ACheker;
    // Raised here rather than when the body starts: a component destroyed
    // before the thread got going must still be able to stop it.
    FEnabled = true;
}

void TSpellControllThread::SetEnabled(bool value)
{
    FEnabled = value;
    if (!value) {
        QMutexLocker lock(&FPauseLock);
        FWake.wakeAll();
    }
}

void TSpellControllThread::SetCyclePause(int ms)
{
    gCyclePause = ms;
}

int TSpellControllThread::CyclePause()
{
    return gCyclePause;
}

void TSpellControllThread::StopAll()
{
    QList<TSpellControllThread*> threads;
    {
        QMutexLocker lock(&gThreadsLock);
        threads = gThreads.values();
    }
    for (TSpellControllThread* t : threads)
        t->SetEnabled(false);
    // A thread may be waiting for the user-interface thread, so keep serving
    // its calls while waiting.
    while (RunningCount() > 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

int TSpellControllThread::RunningCount()
{
    QMutexLocker lock(&gThreadsLock);
    int running = 0;
    for (TSpellControllThread* t : std::as_const(gThreads))
        running += t->isRunning() ? 1 : 0;
    return running;
}

void TSpellControllThread::run()
{
    try {
        Execute();
    } catch (...) {
        // A failed cycle (for example a dictionary that does not load) ends
        // checking for this form silently; the overlay keeps its state.
    }
    FInternalWordHelper.reset();
    FOrthova = nullptr;
}

void TSpellControllThread::Execute()
{
    if (!FInternalWordHelper)
        FInternalWordHelper = std::make_unique<TTrackerMap>();
    while (FEnabled)
        CheckCycle();
}

void TSpellControllThread::CheckCycle()
{
    QElapsedTimer cycle;
    cycle.start();
    FCurrent = TCycleTimes();
    Synchronize(&TSpellControllThread::UpdateTextValues);
    PrepareTrackers();
    bool changed = false;
    bool mistakes = false;
    // Words are looked up one by one; the misspelt ones then get their
    // suggestions in one batch, which the dictionary may spread over
    // several engines.
    QList<QPair<TControlTracker*, QString>> misspelt;
    QStringList batch;
    QHash<QString, qsizetype> inBatch;
    for (auto& [index, tracker] : *FInternalWordHelper) {
        changed = changed || tracker->ChangeState();
        for (const QString& word : tracker->ControlledList()) {
            if (word.isEmpty())
                continue; // the entry after a trailing separator is no word
            if (tracker->InList(word)) {
                mistakes = true;
            } else if (!GetSpellDictionary()->Spell(word)) {
                tracker->AddIncorrect(word, {}); // a word counted once per control
                misspelt.append({tracker.get(), word});
                if (!inBatch.contains(word)) {
                    inBatch.insert(word, batch.size());
                    batch << word;
                }
                mistakes = true;
            }
        }
    }
    if (!batch.isEmpty()) {
        QElapsedTimer suggesting;
        suggesting.start();
        const QList<QStringList> suggestions = GetSpellDictionary()->GetSuggestionsMany(batch);
        for (const auto& [tracker, word] : misspelt)
            tracker->SetSuggestions(word, suggestions[inBatch.value(word)]);
        FCurrent.suggestions += suggesting.nsecsElapsed() / 1000;
    }
    if (changed)
        Synchronize(mistakes ? &TSpellControllThread::CallInCorrectFrame : &TSpellControllThread::CallCorrectFrame);
    FCurrent.total = cycle.nsecsElapsed() / 1000;
    {
        QMutexLocker lock(&FTimesLock);
        FLast = FCurrent;
    }
    ++FCycles;
    Pause();
}

TSpellControllThread::TCycleTimes TSpellControllThread::LastCycleTimes() const
{
    QMutexLocker lock(&FTimesLock);
    return FLast;
}

void TSpellControllThread::Pause()
{
    QMutexLocker lock(&FPauseLock);
    if (FEnabled)
        FWake.wait(&FPauseLock, QDeadlineTimer(gCyclePause.load()));
}

void TSpellControllThread::Synchronize(void (TSpellControllThread::*method)())
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        throw std::runtime_error("no application object");
    std::exception_ptr failure;
    QMetaObject::invokeMethod(
        app,
        [this, method, &failure] {
            QElapsedTimer ui;
            ui.start();
            try {
                (this->*method)();
            } catch (...) {
                failure = std::current_exception();
            }
            FCurrent.ui += ui.nsecsElapsed() / 1000;
        },
        Qt::BlockingQueuedConnection);
    if (failure)
        std::rethrow_exception(failure);
}

void TSpellControllThread::UpdateTextValues()
{
    // Only the reading of the texts needs the user-interface thread; the
    // words are split on the checking thread right after (PrepareTrackers).
    FTexts.clear();
    if (!FEnabled)
        return;
    for (int index : FOrthova->NamedIDs().keys())
        FTexts.insert(index, ReadControlText(FOrthova->ComponentAt(index)));
}

void TSpellControllThread::PrepareTrackers()
{
    for (auto it = FTexts.constBegin(); it != FTexts.constEnd(); ++it) {
        auto& tracker = (*FInternalWordHelper)[it.key()];
        if (!tracker)
            tracker = std::make_unique<TControlTracker>();
        tracker->PrepareWordList(it.value());
    }
    FTexts.clear();
}

void TSpellControllThread::CallInCorrectFrame()
{
    if (FEnabled && FOrthova->Frame())
        FOrthova->Frame()->InplaceList(this, *FInternalWordHelper);
}

void TSpellControllThread::CallCorrectFrame()
{
    if (FEnabled && FOrthova->Frame())
        FOrthova->Frame()->ChangeSpell(false);
}

} // namespace orthova
