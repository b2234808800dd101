#include "server_client/MainThreadCalls.h"

#include "platform/Exceptions.h"
#include "common/CatchAtEdge.h"

#include <QCoreApplication>
#include <QThread>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>

namespace {

struct TPendingCall {
    std::function<void()> Proc;
    std::exception_ptr Error;
    bool Done = false;
};

std::mutex gMutex;
std::condition_variable gCond;
std::deque<std::shared_ptr<TPendingCall>> gQueue;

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

} // namespace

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
        gQueue.push_back(call);
    }
    gCond.notify_all();
    QMetaObject::invokeMethod(QCoreApplication::instance(), [] { DrainQueue(); }, Qt::QueuedConnection);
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
    auto run = [proc = std::move(AProc)] { CatchAtEdge(proc); };
    auto* app = QCoreApplication::instance();
    if (!app) {
        run();
        return;
    }
    QMetaObject::invokeMethod(app, std::move(run), Qt::QueuedConnection);
}

void WaitServingMainThreadCalls(const std::function<bool()>& ADone)
{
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
}
