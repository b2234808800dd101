#pragma once
// The threads that run background jobs (send, poll, fetch).
//
// They are the job machinery's own, not Qt's shared pool: the application
// object's end waits for every task of that pool however long it takes, and a
// worker may be stuck in a call to a frozen server until its time limit.
// Instead, when the application object goes (or EndJobWorkers is called), the
// running workers stop polling and deliver nothing more, get a few seconds to
// return, and are then left behind; the program ends without them.

#include <functional>

// Starts AWork on a thread of its own.
void StartJobWorker(std::function<void()> AWork);

// The number of workers that have not returned yet.
int RunningJobWorkers();

// True once the program's end began.
bool JobWorkersEnding();

// Sleeps AMilliseconds, less when the program's end begins meanwhile.
void JobWorkerSleep(int AMilliseconds);

// Waits at most AMilliseconds for the running workers, with their calls to
// the main thread failing (EndMainThreadCalls); true when none is left.
bool EndJobWorkers(int AMilliseconds);

// What the application object's end gives the workers.
constexpr int kJobWorkersEndWaitMs = 3000;
