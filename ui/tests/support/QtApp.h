#pragma once
// The QApplication of a widget test program, and a way to act on a modal
// window from inside its modal loop.

#include <QString>
#include <functional>

class QWidget;

// Runs action on the active modal window as soon as one runs.
void WhenModal(std::function<void(QWidget*)> action);
// Lets queued events (posted layouts, timers of 0 ms) run.
void Settle();
