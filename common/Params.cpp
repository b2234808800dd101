/*
 * Keeps each parameter as a shared entry in a map keyed by its case-folded name, so lookups ignore
 * case while the entry keeps the name as first given. SetDefaults creates the entries through
 * SetValue while Reset holds the mode at mdSetDefault, so nothing is written then. Load follows
 * that with a registry read for each entry, with the default as fallback. Outside that mode every
 * changed value is written through at once. A changed value calls its listeners.
 */
#include "common/Params.h"

#include "platform/Exceptions.h"

namespace {
// Case folding makes "Width" and "WIDTH" one key.
QString Key(const QString& name)
{
    return name.toCaseFolded();
}

// Fixes a new parameter's stored type from its first value; 64-bit integers and any type not
// listed raise Exception, so a descendant must give defaults of these kinds only.
TParamType TypeOfNewValue(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return tpInteger;
    case QMetaType::QString:
    case QMetaType::QByteArray:
    case QMetaType::QChar:
        return tpString;
    case QMetaType::Bool:
        return tpBool;
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        throw Exception(QStringLiteral("Параметр int64 пока не обрабатывается"));
    default:
        throw Exception(QStringLiteral("Неверный тип параметра"));
    }
}

int ToInteger(const QVariant& value, const QString& name)
{
    bool ok = false;
    const int result = value.toInt(&ok);
    // A bool value is let through and converted as the toInt result stands.
    if (!ok && value.typeId() != QMetaType::Bool)
        throw EConvertError(
            QStringLiteral("The value \"%1\" of the parameter %2 is not an integer").arg(value.toString(), name));
    return result;
}
} // namespace

TParams::TParams(const QString& rootSection, const QString& section) : FReg(std::make_unique<TLxRegistry>())
{
    FReg->SetRootSection(rootSection);
    FReg->SetSection(section);
}

TParams::~TParams() = default;

// Raises Exception for an unknown name; the map holds shared pointers, so the const method can
// hand out a changeable entry.
TParams::Entry& TParams::Find(const QString& name) const
{
    const auto it = FValueList.constFind(Key(name));
    if (it == FValueList.constEnd())
        throw Exception(QStringLiteral("Параметр %1 не найден").arg(name));
    return **it;
}

void TParams::Reset()
{
    const TParamMode previous = FMode;
    // In this mode SetValue changes memory only, so the defaults never overwrite stored settings;
    // the previous mode returns even when SetDefaults throws.
    FMode = mdSetDefault;
    try {
        SetDefaults();
    } catch (...) {
        FMode = previous;
        throw;
    }
    FMode = previous;
}

void TParams::Load()
{
    // Reset first makes sure every entry exists and holds its default, which becomes the fallback
    // for a missing registry value.
    Reset();
    for (const auto& entry : std::as_const(FValueList)) {
        TParamData& data = entry->Data;
        switch (data.vType) {
        case tpInteger:
            // These assignments bypass SetValue, so loaded values neither call listeners nor get
            // written back.
            data.value = FReg->ReadInteger(entry->Name, ToInteger(data.value, entry->Name));
            break;
        case tpBool:
            data.value = FReg->ReadBool(entry->Name, data.value.toBool());
            break;
        case tpString:
            data.value = FReg->ReadString(entry->Name, data.value.toString());
            break;
        case tpInt64:
            break; // never created
        }
    }
}

QVariant TParams::GetValue(const QString& AName) const
{
    return Find(AName).Data.value;
}

void TParams::SetValue(const QString& AName, const QVariant& AValue)
{
    const auto it = FValueList.constFind(Key(AName));
    std::shared_ptr<Entry> entry;
    if (it != FValueList.constEnd()) {
        entry = *it;
        // An equal value changes nothing: no listener runs and nothing is written.
        if (entry->Data.value == AValue)
            return;
        entry->Data.value = AValue;
        if (entry->Data.listeners) {
            // A copy: a listener may add or remove listeners.
            const QList<TClientParamsListener> listeners = *entry->Data.listeners;
            for (TClientParamsListener listener : listeners)
                listener();
        }
    } else {
        // An unknown name creates the entry; this is how SetDefaults defines parameters, and its
        // type stays fixed from here on.
        entry = std::make_shared<Entry>();
        entry->Name = AName;
        entry->Data.vType = TypeOfNewValue(AValue);
        entry->Data.value = AValue;
        FValueList.insert(Key(AName), entry);
    }
    // During Reset writing is skipped.
    if (FMode == mdNormal)
        WriteToRegistry(*entry);
}

void TParams::WriteToRegistry(const Entry& entry)
{
    const TParamData& data = entry.Data;
    switch (data.vType) {
    case tpInteger:
        // An integer entry whose value no longer converts raises EConvertError here.
        FReg->WriteInteger(entry.Name, ToInteger(data.value, entry.Name));
        break;
    case tpBool:
        FReg->WriteBool(entry.Name, data.value.toBool());
        break;
    case tpString:
        FReg->WriteString(entry.Name, data.value.toString());
        break;
    case tpInt64:
        break;
    }
}

void TParams::addListener(const QString& paramName, TClientParamsListener Listener)
{
    TParamData& data = Find(paramName).Data;
    if (!data.listeners)
        data.listeners = std::make_unique<QList<TClientParamsListener>>();
    // Each listener function is held once per parameter, however often it is added.
    if (!data.listeners->contains(Listener))
        data.listeners->append(Listener);
}

void TParams::removeListener(const QString& paramName, TClientParamsListener Listener)
{
    TParamData& data = Find(paramName).Data;
    if (data.listeners)
        data.listeners->removeAll(Listener);
}
