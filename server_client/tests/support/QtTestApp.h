#pragma once
// The application object of the server client tests and small waits on it.

#include <functional>

// Processes events until APred answers true; false after ATimeoutMs.
bool ProcessEventsUntil(const std::function<bool()>& APred, int ATimeoutMs = 20000);

#include <QString>
#include <ostream>

// Readable QStrings in test failure messages.
inline void PrintTo(const QString& AText, std::ostream* AOut)
{
    *AOut << '"' << AText.toStdString() << '"';
}
