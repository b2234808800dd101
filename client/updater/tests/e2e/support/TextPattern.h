#pragma once
// Expected texts that hold a duration the run decides.
#include <QRegularExpression>
#include <QString>

// A pattern for AText, where "{ms}" stands for any number of milliseconds.
QString TextPattern(const QString& AText);
// AText whole, "{ms}" as in TextPattern.
QRegularExpression WholeText(const QString& AText);
