#pragma once
// TParams: named, typed settings with defaults and change listeners, written
// through to the registry (a key below the program's registry root) as soon
// as they change. A descendant defines its parameters in SetDefaults.

#include "common/LxRegistry.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

#include <memory>

enum TParamMode { mdNormal = 0, mdSetDefault = 1 };
enum TParamType { tpInteger = 0, tpBool = 1, tpString = 2, tpInt64 = 3 };

using TClientParamsListener = void (*)();

struct TParamData {
    QVariant value;
    TParamType vType = tpInteger;
    std::unique_ptr<QList<TClientParamsListener>> listeners; // made by the first addListener
};

class TParams {
public:
    // The store's key is rootSection (the program's registry root) + section.
    explicit TParams(const QString& rootSection, const QString& section = QStringLiteral("Params"));
    virtual ~TParams();
    TParams(const TParams&) = delete;
    TParams& operator=(const TParams&) = delete;

    // Defines the parameters and their defaults by calling SetValue.
    virtual void SetDefaults() = 0;
    // Reset, then read every parameter from the registry (missing: default).
    virtual void Load();
    // The defaults in memory; nothing is written.
    void Reset();

    QVariant GetValue(const QString& AName) const;
    void SetValue(const QString& AName, const QVariant& AValue);
    void addListener(const QString& paramName, TClientParamsListener Listener);
    void removeListener(const QString& paramName, TClientParamsListener Listener);

    QString CurrentSection() const { return FReg->Section(); }
    void SetCurrentSection(const QString& value) { FReg->SetSection(value); }

    TParamMode Mode() const { return FMode; }
    TLxRegistry& Reg() const { return *FReg; }

private:
    struct Entry {
        QString Name; // as first given
        TParamData Data;
    };
    Entry& Find(const QString& name) const;
    void WriteToRegistry(const Entry& entry);

    TParamMode FMode = mdNormal;
    // Sorted by name without regard to case: the key is the case-folded name.
    QMap<QString, std::shared_ptr<Entry>> FValueList;
    std::unique_ptr<TLxRegistry> FReg;
};
