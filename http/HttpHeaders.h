#pragma once
// Response header lines ("Name: value"), looked up by name ignoring case; the
// value is the text behind the first colon, leading blank included.

#include <QString>
#include <QStringList>

class TfxHttpHeaders {
public:
    TfxHttpHeaders() = default;
    explicit TfxHttpHeaders(QStringList lines) : FLines(std::move(lines)) {}

    int Count() const { return int(FLines.size()); }
    const QString& operator[](int i) const { return FLines[i]; }
    const QStringList& Lines() const { return FLines; }
    QString Text() const { return FLines.join(QStringLiteral("\r\n")); }

    int IndexOfName(const QString& name) const; // -1 when missing
    QString Name(int i) const;
    QString ValueFromIndex(int i) const;
    QString Values(const QString& name) const; // empty when missing

private:
    QStringList FLines;
};
