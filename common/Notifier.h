#pragma once
// What the server session and the update engines report while they work,
// instead of driving the user interface themselves: the points where a long
// operation lets the windows catch up, and the warnings and hints a server
// result carried, as data. The user-interface layer implements it
// (IUserInterface derives from it); the engines see only this.
//
// All calls are made on the main (user-interface) thread.

#include <QStringList>

class INotifier {
public:
    virtual ~INotifier() = default;
    // A long operation is between two of its steps (a chunk written, an
    // attempt failed): the windows may repaint, move and take a click now.
    virtual void KeepAlive() = 0;
    // The warnings and hints of one server result, each text once, in the
    // result's order; either list may be empty.
    virtual void ServerMessages(const QStringList& AWarnings, const QStringList& AHints) = 0;
};

// The installed user interface (UI()) as the engines' notifier.
INotifier& Notifier();
