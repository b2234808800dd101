#pragma once
// The update controller: waits for the process that asked for the update,
// picks the engine (shared folder or server), updates the required resources
// and, in update mode, starts the client program again.
#include "client/updater/shell/ExitStatus.h"

#include <functional>

// Whether "/UPDATEMODE" was given; read once by TMainForm::Start.
extern bool UpdateMode;

// Raises the update's error to the settings window (neither update mode
// nor a silent run); otherwise the outcome as an exit status.
TExitStatus RunUpdate(bool AShowDone);
void WaitForRootProcess();
void LaunchClient();

// The pause between the controller's polls (tests make it instant).
void SetControllerSleep(std::function<void(int AMilliseconds)> ASleep);
