#pragma once
// Hand-over of work from job workers to the main thread.
//
// A worker's blocking call is queued and a wake-up is posted to the main
// event loop; a main thread that is itself blocked waiting for workers
// (WaitServingMainThreadCalls) serves the queue too, so a synchronous wait on
// the main thread never deadlocks against a worker's status call.

#include <functional>

// True on the thread that runs the application object (or when there is none).
bool IsMainThread();

// Runs AProc on the main thread and waits until it returns. An exception is
// carried back and rethrown in the caller. Runs in place on the main thread.
void RunOnMainThread(const std::function<void()>& AProc);

// Queues AProc to the main thread without waiting. An exception it raises is
// reported the way the message loop reports one (UI().ShowException).
void PostToMainThread(std::function<void()> AProc);

// Blocks until ADone answers true; on the main thread, serves the calls that
// workers make meanwhile. ADone is evaluated under the hand-over lock, so the
// side that makes it true must call NotifyMainThreadWaiters afterwards.
void WaitServingMainThreadCalls(const std::function<bool()>& ADone);
void NotifyMainThreadWaiters();
