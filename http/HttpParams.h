#pragma once
// Form bodies: name=value pairs joined by "&".

#include <QString>
#include <QVariant>
#include <QVector>

struct TfxHttpParam {
    QString Name;
    QVariant Value;
};

// The Null value of a parameter: the name stands alone in the form text.
// (A default-constructed QVariant is "unassigned": the entry ends with "=").
QVariant HttpNull();

struct TfxHttpParams {
    QVector<TfxHttpParam> FParams; // grows by eight entries
    int FCount = 0;

    void Clear();
    // Replaces the value of the entry of that name (ignoring case) or appends one.
    void SetParam(const QString& AName, const QVariant& AValue);
    void Append(const TfxHttpParams& AParams);
    QString GetURLStr() const;

    int Count() const { return FCount; }
    const TfxHttpParam& operator[](int i) const { return FParams[i]; }
};
