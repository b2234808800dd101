#include "server_client/MainThreadCalls.h"

#include "platform/Exceptions.h"
#include "common/CatchAtEdge.h"

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <utility>

namespace {

struct TPendingCall {
    std::function<void()> Proc;
    std::exception_ptr Error;
    bool Done = false;
};

// Never destroyed: a worker left behind at the program's end may still come
// here while the program's static objects go.
struct THandOver {
    std::mutex Mutex;
    std::condition_variable Cond;
    std::deque<std::shared_ptr<TPendingCall>> Queue;
    std::atomic<bool> Ended{false};
};
THandOver& gHandOver = *new THandOver;
std::mutex& gMutex = gHandOver.Mutex;
std::condition_variable& gCond = gHandOver.Cond;
std::deque<std::shared_ptr<TPendingCall>>& gQueue = gHandOver.Queue;
std::atomic<bool>& gEnded = gHandOver.Ended;

// Runs every queued call; called on the main thread only.
void DrainQueue()
{
    for (;;) {
        std::shared_ptr<TPendingCall> call;
        {
            std::lock_guard lock(gMutex);
            if (gQueue.empty())
                return;
            call = gQueue.front();
            gQueue.pop_front();
        }
        try {
            call->Proc();
        } catch (...) {
            call->Error = std::current_exception();
        }
        {
            std::lock_guard lock(gMutex);
            call->Done = true;
        }
        gCond.notify_all();
    }
}

// Makes a main thread that waits for events look again.
void WakeMainThread()
{
    if (auto* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app, [] {}, Qt::QueuedConnection);
}

void ServeEventsUntil(const std::function<bool()>& ADone)
{
    while (!ADone())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents |
                                        QEventLoop::ExcludeSocketNotifiers);
}

// The threads that run the main thread's waits. One is made whenever every
// thread is busy (a wait nested in another's events); they are never ended,
// and the pool is never destroyed, so the program's end finds nothing to join.
class THelperThreads {
public:
    // AForked: the pool of the parent a forked child left behind (it keeps
    // it reachable; its threads do not exist there).
    explicit THelperThreads(THelperThreads* AForked = nullptr) : FForked(AForked) {}

    void Post(std::function<void()> AWork)
    {
        std::lock_guard lock(FMutex);
        FJobs.push_back(std::move(AWork));
        if (FJobs.size() > FIdle)
            std::thread([this] { Loop(); }).detach();
        else
            FWake.notify_one();
    }

private:
    void Loop()
    {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(FMutex);
                ++FIdle;
                FWake.wait(lock, [&] { return !FJobs.empty(); });
                --FIdle;
                job = std::move(FJobs.front());
                FJobs.pop_front();
            }
            job();
        }
    }

    THelperThreads* FForked;
    std::mutex FMutex;
    std::condition_variable FWake;
    std::deque<std::function<void()>> FJobs;
    size_t FIdle = 0;
};

// Used by the main thread only.
THelperThreads* gHelperThreads = nullptr;

THelperThreads& HelperThreads()
{
    if (!gHelperThreads) {
        gHelperThreads = new THelperThreads;
        // A child forked without exec has none of the pool's threads, while
        // the pool counts them idle and waiting: the child starts its own.
        pthread_atfork(nullptr, nullptr, [] { gHelperThreads = new THelperThreads(gHelperThreads); });
    }
    return *gHelperThreads;
}

} // namespace

bool ServesEvents()
{
    return QCoreApplication::instance() && IsMainThread();
}

bool IsMainThread()
{
    auto* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

void RunOnMainThread(const std::function<void()>& AProc)
{
    if (IsMainThread()) {
        AProc();
        return;
    }
    auto call = std::make_shared<TPendingCall>();
    call->Proc = AProc;
    {
        std::lock_guard lock(gMutex);
        if (gEnded)
            throw EAbort();
        gQueue.push_back(call);
    }
    gCond.notify_all();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { DrainQueue(); }, Qt::QueuedConnection);
    std::exception_ptr error;
    {
        std::unique_lock lock(gMutex);
        gCond.wait(lock, [&] { return call->Done; });
        // Taken out under the lock, so that the main thread's last reference
        // to the call never frees the exception this thread now raises.
        error = std::exchange(call->Error, nullptr);
    }
    if (error)
        std::rethrow_exception(error);
}

void PostToMainThread(std::function<void()> AProc)
{
    if (gEnded)
        return;
    auto run = [proc = std::move(AProc)] {
        if (!gEnded)
            CatchAtEdge(proc);
    };
    auto* app = QCoreApplication::instance();
    if (!app) {
        run();
        return;
    }
    QMetaObject::invokeMethod(app, std::move(run), Qt::QueuedConnection);
}

void WaitServingMainThreadCalls(const std::function<bool()>& ADone)
{
    if (ServesEvents()) {
        // ADone is read under the hand-over lock, as its writers expect.
        ServeEventsUntil([&] {
            std::lock_guard lock(gMutex);
            return ADone();
        });
        return;
    }
    const bool serve = IsMainThread();
    for (;;) {
        {
            std::unique_lock lock(gMutex);
            gCond.wait(lock, [&] { return ADone() || (serve && !gQueue.empty()); });
            if (ADone())
                return;
        }
        DrainQueue();
    }
}

void NotifyMainThreadWaiters()
{
    {
        std::lock_guard lock(gMutex);
    }
    gCond.notify_all();
    WakeMainThread();
}

void ServePendingEvents()
{
    if (ServesEvents())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::ExcludeSocketNotifiers);
}

void RunServingEvents(const std::function<void()>& AWork)
{
    if (!ServesEvents()) {
        AWork();
        return;
    }
    struct TState {
        std::atomic<bool> Done{false};
        std::exception_ptr Error;
    };
    auto state = std::make_shared<TState>();
    HelperThreads().Post([state, &AWork] {
        try {
            AWork();
        } catch (...) {
            state->Error = std::current_exception();
        }
        state->Done = true;
        WakeMainThread();
    });
    ServeEventsUntil([&] { return state->Done.load(); });
    if (state->Error)
        std::rethrow_exception(state->Error);
}

void EndMainThreadCalls()
{
    {
        std::lock_guard lock(gMutex);
        gEnded = true;
        for (const auto& call : gQueue) {
            call->Error = std::make_exception_ptr(EAbort());
            call->Done = true;
        }
        gQueue.clear();
    }
    gCond.notify_all();
}

bool MainThreadCallsEnded()
{
    return gEnded;
}
