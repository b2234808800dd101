#pragma once
// The update controller: waits for the process that asked for the update,
// picks the engine (shared folder or server), updates the required resources
// and, in update mode, starts the client program again.
#include <functional>

// Whether "/UPDATEMODE" was given; read once by TMainForm::Start.
extern bool UpdateMode;

// Raises the update's error unless in update mode.
void RunUpdate(bool AShowDone);
void WaitForRootProcess();
void LaunchClient();

// The pause between the controller's polls (tests make it instant).
void SetControllerSleep(std::function<void(int AMilliseconds)> ASleep);
