#pragma once
// Hand-over of work between the main thread and the threads that wait for
// the server.
//
// A worker's blocking call is queued and a wake-up is posted to the main
// event loop; a main thread that is itself waiting (for a worker, or for a
// server request) serves Qt events meanwhile, and with them the queue, so a
// wait on the main thread never deadlocks against a worker's status call and
// the windows stay alive.

#include <functional>

// True on the thread that runs the application object (or when there is none).
bool IsMainThread();

// True on the main thread when there is an application object: the waits
// below serve Qt events there and nowhere else.
bool ServesEvents();

// Runs AProc on the main thread and waits until it returns. An exception is
// carried back and rethrown in the caller. Runs in place on the main thread.
// Once the main thread's calls have ended (EndMainThreadCalls) it raises
// EAbort instead.
void RunOnMainThread(const std::function<void()>& AProc);

// Queues AProc to the main thread without waiting. An exception it raises is
// reported the way the message loop reports one (UI().ShowException). Once
// the main thread's calls have ended it is dropped.
void PostToMainThread(std::function<void()> AProc);

// Blocks until ADone answers true. On the main thread with an application
// object it serves Qt events meanwhile (socket notifiers excepted, as while a
// server request waits), which runs the calls that workers make. The side
// that makes ADone true must call NotifyMainThreadWaiters afterwards.
void WaitServingMainThreadCalls(const std::function<bool()>& ADone);
void NotifyMainThreadWaiters();

// On the main thread with an application object: serves the Qt events that
// are waiting (socket notifiers excepted, as below), and with them the calls
// that workers queued. Elsewhere it does nothing. An HTTP request calls it
// while it waits, so windows repaint and take clicks while the server
// answers, and a request that one of those events sends runs there at once.
void ServePendingEvents();

// Runs AWork (a CORBA call, which cannot be driven in steps) to its end and
// rethrows what it raised. On the main thread with an application object it
// runs on a helper thread while the main thread serves Qt events (socket
// notifiers excepted: what they start must not run in the middle of the
// caller's work), so windows repaint and take clicks while the server
// answers; a call that one of those events makes runs at once on another
// helper. Elsewhere AWork runs in place.
void RunServingEvents(const std::function<void()>& AWork);

// The program's end: calls that workers queued for the main thread, and any
// they try later, fail with EAbort; posted procedures are dropped.
void EndMainThreadCalls();
bool MainThreadCallsEnded();
