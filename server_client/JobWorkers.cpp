#include "server_client/JobWorkers.h"

#include "server_client/MainThreadCalls.h"

#include <QCoreApplication>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// Never destroyed: a worker left behind may still return to it while the
// program's static objects go.
struct TWorkers {
    std::mutex Mutex;
    std::condition_variable Changed;
    int Running = 0;
    bool Ending = false;
    QCoreApplication* HookedApp = nullptr;
};

TWorkers& Workers()
{
    static auto* workers = new TWorkers;
    return *workers;
}

void AtApplicationEnd()
{
    {
        std::lock_guard lock(Workers().Mutex);
        Workers().HookedApp = nullptr;
    }
    EndJobWorkers(kJobWorkersEndWaitMs);
}

} // namespace

void StartJobWorker(std::function<void()> AWork)
{
    TWorkers& w = Workers();
    {
        std::lock_guard lock(w.Mutex);
        ++w.Running;
        // The application object calls its post routines before it waits
        // for Qt's own pool; each object takes the routine once.
        auto* app = QCoreApplication::instance();
        if (app && w.HookedApp != app) {
            w.HookedApp = app;
            qAddPostRoutine(AtApplicationEnd);
        }
    }
    const auto finished = [] {
        TWorkers& w = Workers();
        {
            std::lock_guard lock(w.Mutex);
            --w.Running;
        }
        w.Changed.notify_all();
    };
    try {
        std::thread([work = std::move(AWork), finished]() mutable {
            work();
            work = nullptr; // what it holds goes before it counts as ended
            finished();
        }).detach();
    } catch (...) {
        finished();
        throw;
    }
}

int RunningJobWorkers()
{
    std::lock_guard lock(Workers().Mutex);
    return Workers().Running;
}

bool JobWorkersEnding()
{
    std::lock_guard lock(Workers().Mutex);
    return Workers().Ending;
}

void JobWorkerSleep(int AMilliseconds)
{
    TWorkers& w = Workers();
    std::unique_lock lock(w.Mutex);
    w.Changed.wait_for(lock, std::chrono::milliseconds(AMilliseconds), [&] { return w.Ending; });
}

bool EndJobWorkers(int AMilliseconds)
{
    TWorkers& w = Workers();
    {
        std::lock_guard lock(w.Mutex);
        w.Ending = true;
    }
    w.Changed.notify_all();
    EndMainThreadCalls();
    std::unique_lock lock(w.Mutex);
    return w.Changed.wait_for(lock, std::chrono::milliseconds(AMilliseconds), [&] { return w.Running == 0; });
}
