#pragma once
// The program's log: one text file per command-line prefix in
// <user data folder>/<application name>/ClientLog/, one line per event:
// "15.12.2020 16:05:09 text" and CR LF, in UTF-8. Every failure of the log
// is swallowed: a line that cannot be written is lost and the program goes on.
// Safe to call from any thread.

#include "common/DateTime.h"

#include <QString>
#include <exception>
#include <functional>

// The application name the folder uses until start-up calls InitLogFolder.
inline const QString DefaultLogAppName = QStringLiteral("TAV2");

// Computes the folder from appName and creates it with its parents.
void InitLogFolder(const QString& appName);
// The folder with a trailing "/"; computed for DefaultLogAppName on first use.
QString LogFolder();

// The file name is "TavBoot.log", or "TavBoot_<suffix>.log" with a suffix.
void SetLogSuffix(const QString& suffix);
QString LogSuffix();
QString LogFileName();

// Appends one line; with rewrite the file is emptied first.
void WriteLog(const QString& text, bool rewrite = false);
// "<class name>: <message>".
void LogException(const std::exception& e);

// The clock of the time stamps (tests fix it); empty restores Now.
void SetLogClock(std::function<TDateTime()> clock);
