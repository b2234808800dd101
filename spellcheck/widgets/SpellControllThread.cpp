#include "spellcheck/widgets/SpellControllThread.h"

#include "spellcheck/widgets/ControlText.h"
#include "spellcheck/widgets/Orthova.h"
#include "spellcheck/widgets/SpellCheckInfo.h"
#include "spellcheck/core/SpellDictionary.h"
#include "spellcheck/core/OrthovaErrors.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <ctime>
#include <exception>

namespace orthova {

namespace {

std::atomic<int> gCyclePause{500};

qint64 ThreadCpuMicroseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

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
    const qint64 cpu = ThreadCpuMicroseconds();
    FCurrent = TCycleTimes();
    Synchronize(&TSpellControllThread::UpdateTextValues);
    PrepareTrackers();
    bool changed = false;
    bool mistakes = false;
    // Asked for on the first word that needs a look-up, so a dictionary
    // that does not load stops the thread only then.
    ISpellDictionaryPtr dictionary;
    auto Dictionary = [&dictionary]() -> ISpellDictionary& {
        if (!dictionary)
            dictionary = GetSpellDictionary();
        return *dictionary;
    };
    QList<QPair<QString, QStringList>> readyNow; // found meanwhile by another thread
    for (auto& [index, tracker] : *FInternalWordHelper) {
        changed = changed || tracker->ChangeState();
        // Each word not already known to be misspelt is looked up, all in
        // one turn at the engine; the misspelt ones go into the table in
        // text order, with their suggestions when they were found before.
        QStringList lookUp;
        QSet<QString> seen;
        for (const QString& word : tracker->ControlledList()) {
            // (the empty entry after a trailing separator is no word)
            if (word.isEmpty() || tracker->InList(word) || seen.contains(word))
                continue;
            seen.insert(word);
            lookUp << word;
        }
        const QList<bool> correct = lookUp.isEmpty() ? QList<bool>() : Dictionary().SpellMany(lookUp);
        for (qsizetype i = 0; i < lookUp.size(); ++i) {
            if (correct[i])
                continue;
            if (const auto known = Dictionary().CachedSuggestions(lookUp[i]))
                tracker->AddIncorrect(lookUp[i], *known);
            else
                tracker->AddIncorrectPending(lookUp[i]);
        }
        for (const QString& word : tracker->PendingWords()) {
            if (!seen.contains(word)) { // those were just looked for
                if (const auto known = Dictionary().CachedSuggestions(word)) {
                    tracker->SetSuggestions(word, *known);
                    readyNow.append({word, *known});
                }
            }
        }
        mistakes = mistakes || !tracker->GetMistakes().isEmpty();
    }
    if (changed)
        Synchronize(mistakes ? &TSpellControllThread::CallInCorrectFrame : &TSpellControllThread::CallCorrectFrame);
    else
        for (const auto& [word, suggestions] : std::as_const(readyNow))
            PostSuggestions(word, suggestions);
    PlanSuggestions();
    FCurrent.total = cycle.nsecsElapsed() / 1000;
    FCurrent.cpu = ThreadCpuMicroseconds() - cpu;
    {
        QMutexLocker lock(&FTimesLock);
        FLast = FCurrent;
        if (changed) {
            FLastChange = FCurrent;
            ++FChangeCycles;
        }
    }
    ++FCycles;
    Pause();
}

void TSpellControllThread::PlanSuggestions()
{
    // What the pauses fill in: words without suggestions, in menu order.
    FFillOrder.clear();
    QSet<QString> queued;
    for (auto& [index, tracker] : *FInternalWordHelper) {
        for (const QString& word : tracker->PendingWords()) {
            if (!queued.contains(word)) {
                queued.insert(word);
                FFillOrder << word;
            }
        }
    }
}

TSpellControllThread::TCycleTimes TSpellControllThread::LastCycleTimes() const
{
    QMutexLocker lock(&FTimesLock);
    return FLast;
}

TSpellControllThread::TCycleTimes TSpellControllThread::LastChangeCycleTimes() const
{
    QMutexLocker lock(&FTimesLock);
    return FLastChange;
}

int TSpellControllThread::ChangeCycles() const
{
    QMutexLocker lock(&FTimesLock);
    return FChangeCycles;
}

void TSpellControllThread::RequestSuggestions(const QString& word)
{
    QMutexLocker lock(&FPauseLock);
    FRequests.removeAll(word);
    FRequests.prepend(word); // the latest one the user opened first
    FWake.wakeAll();
}

void TSpellControllThread::Pause()
{
    const QDeadlineTimer deadline(gCyclePause.load());
    while (FEnabled && !deadline.hasExpired()) {
        const QStringList words = NextSuggestionWords();
        if (!words.isEmpty()) {
            FindSuggestions(words);
            continue;
        }
        QMutexLocker lock(&FPauseLock);
        if (FEnabled && FRequests.isEmpty())
            FWake.wait(&FPauseLock, deadline);
    }
}

bool TSpellControllThread::IsPending(const QString& word) const
{
    for (const auto& [index, tracker] : *FInternalWordHelper) {
        if (tracker->InList(word) && !tracker->HasSuggestions(word))
            return true;
    }
    return false;
}

QStringList TSpellControllThread::NextSuggestionWords()
{
    // With extra engines, as many words as there are engines at a time.
    const int batch = std::max(1, TSpellDictionaryConfig::SuggestionEngines());
    QStringList words;
    {
        QMutexLocker lock(&FPauseLock);
        while (!FRequests.isEmpty() && words.size() < batch) {
            const QString word = FRequests.takeFirst();
            if (IsPending(word) && !words.contains(word))
                words << word;
        }
    }
    while (!FFillOrder.isEmpty() && words.size() < batch) {
        const QString word = FFillOrder.takeFirst();
        if (IsPending(word) && !words.contains(word))
            words << word;
    }
    return words;
}

void TSpellControllThread::FindSuggestions(const QStringList& words)
{
    ISpellDictionaryPtr dictionary = GetSpellDictionary();
    const QList<QStringList> found = words.size() == 1 ? QList<QStringList>{dictionary->GetSuggestions(words[0])}
                                                       : dictionary->GetSuggestionsMany(words);
    for (qsizetype i = 0; i < words.size(); ++i) {
        for (auto& [index, tracker] : *FInternalWordHelper) {
            if (tracker->InList(words[i]))
                tracker->SetSuggestions(words[i], found[i]);
        }
        PostSuggestions(words[i], found[i]);
    }
}

void TSpellControllThread::PostSuggestions(const QString& word, const QStringList& suggestions)
{
    // Posted to this object, which lives on the user-interface thread: a
    // call still queued when it is freed is dropped with it. The overlay is
    // gone, or about to go, once the flag is down.
    QMetaObject::invokeMethod(
        this,
        [this, word, suggestions] {
            // Should it fail, the word keeps its placeholder; the next rebuild lists it anew.
            CatchAtEdge([&] {
                if (FEnabled && FFrame)
                    FFrame->SuggestionsReady(word, suggestions);
            });
        },
        Qt::QueuedConnection);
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
            const qint64 cpu = ThreadCpuMicroseconds();
            try {
                (this->*method)();
            } catch (...) {
                failure = std::current_exception();
            }
            FCurrent.ui += ui.nsecsElapsed() / 1000;
            FCurrent.uiCpu += ThreadCpuMicroseconds() - cpu;
        },
        Qt::BlockingQueuedConnection);
    if (failure)
        std::rethrow_exception(failure);
}

void TSpellControllThread::UpdateTextValues()
{
    // Only the reading of the texts needs the user-interface thread; the
    // words are split on the checking thread right after (PrepareTrackers).
    QMap<int, QString> texts;
    if (FEnabled) {
        FFrame = FOrthova->Frame();
        for (int index : FOrthova->NamedIDs().keys())
            texts.insert(index, ReadControlText(FOrthova->ComponentAt(index)));
    }
    // The last cycle's texts are freed only now, here: a long text's memory
    // is then reused for the next one rather than given back to the system
    // and faulted in again, which costs milliseconds on this thread.
    FTexts.swap(texts);
}

void TSpellControllThread::PrepareTrackers()
{
    for (auto it = FTexts.constBegin(); it != FTexts.constEnd(); ++it) {
        auto& tracker = (*FInternalWordHelper)[it.key()];
        if (!tracker)
            tracker = std::make_unique<TControlTracker>();
        tracker->PrepareWordList(it.value());
    }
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
