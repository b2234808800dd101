/*
 * Wraps a Registry object to address one key, the root section joined with the section, under the
 * current-user or local-machine hive. Every read first reopens that key, creating it if it is
 * absent. Reads without a default raise when the value is missing; reads with a default return the
 * default instead. Every write opens the key, writes, and closes it again, even when the write
 * raises. Dates and times are stored as floats, and currency as a scaled integer.
 */
#include "common/LxRegistry.h"

#include <cmath>

namespace {
uint32_t AccessRights(TTypeAccess access)
{
    // Any access value not listed falls through to full access.
    switch (access) {
    case tKEY_READ:
        return KEY_READ;
    case tKEY_WRITE:
        return KEY_WRITE;
    case tKEY_ALL_ACCESS:
        break;
    }
    return KEY_ALL_ACCESS;
}
} // namespace

TLxRegistry::TLxRegistry(QObject* owner)
    : QObject(owner), FReg(std::make_unique<Registry>(KEY_ALL_ACCESS)), FRootSection(QStringLiteral("\\Software\\"))
{
    FReg->SetRootKey(RegRootKey::CurrentUser);
}

std::unique_ptr<TLxRegistry> TLxRegistry::CreateSection(const QString& aSection)
{
    auto reg = std::make_unique<TLxRegistry>();
    reg->SetSection(aSection);
    return reg;
}

TLxRegistry::~TLxRegistry() = default;

void TLxRegistry::SetRootSection(const QString& value)
{
    // The trailing backslash keeps KeyPath a proper join: "\Software\X" plus the section "S" gives
    // "\Software\X\S".
    FRootSection = value.endsWith(QLatin1Char('\\')) ? value : value + QLatin1Char('\\');
}

void TLxRegistry::SetTypeSection(TTypeSection value)
{
    FTypeSection = value;
    FReg->SetRootKey(value == tHKEY_LOCAL_MACHINE ? RegRootKey::LocalMachine : RegRootKey::CurrentUser);
}

void TLxRegistry::SetTypeAccess(TTypeAccess value)
{
    FTypeAccess = value;
    FReg->SetAccess(AccessRights(value));
}

QString TLxRegistry::FullPath() const
{
    return RootKeyName(FReg->RootKey()) + KeyPath();
}

void TLxRegistry::Open()
{
    // Closing first ensures a key opened under an earlier section or hive never stays current.
    FReg->CloseKey();
    // The true argument creates the key, so even a read of a missing section creates it; an
    // exception is raised only when the key can be neither opened nor created.
    if (!FReg->OpenKey(KeyPath(), true))
        throw Exception(QStringLiteral("Impossible to open section in the registry, the path:  %1").arg(FullPath()));
}

void TLxRegistry::Close()
{
    FReg->CloseKey();
}

void TLxRegistry::OpenForValue(const QString& name)
{
    Open();
    if (!FReg->ValueExists(name))
        throw Exception(QStringLiteral("Parameter %1 not found in the registry, the path: %2").arg(name, FullPath()));
}

bool TLxRegistry::ReadBool(const QString& name)
{
    OpenForValue(name);
    return FReg->ReadBool(name);
}

bool TLxRegistry::ReadBool(const QString& name, bool def)
{
    Open();
    return FReg->ValueExists(name) ? FReg->ReadBool(name) : def;
}

double TLxRegistry::ReadCurrency(const QString& name)
{
    OpenForValue(name);
    // Currency is stored as an integer count of ten-thousandths: 123456 reads as 12.3456.
    return double(FReg->ReadCurrency(name)) / 10000.0;
}

double TLxRegistry::ReadCurrency(const QString& name, double def)
{
    Open();
    return FReg->ValueExists(name) ? double(FReg->ReadCurrency(name)) / 10000.0 : def;
}

TDateTime TLxRegistry::ReadDate(const QString& name)
{
    // Date, time and date-time all share the float format, so each can read a value written by
    // either of the others.
    return TDateTime{ReadFloat(name)};
}

TDateTime TLxRegistry::ReadDate(const QString& name, TDateTime def)
{
    return TDateTime{ReadFloat(name, def.Value)};
}

TDateTime TLxRegistry::ReadDateTime(const QString& name)
{
    return ReadDate(name);
}

TDateTime TLxRegistry::ReadDateTime(const QString& name, TDateTime def)
{
    return ReadDate(name, def);
}

TDateTime TLxRegistry::ReadTime(const QString& name)
{
    return ReadDate(name);
}

TDateTime TLxRegistry::ReadTime(const QString& name, TDateTime def)
{
    return ReadDate(name, def);
}

double TLxRegistry::ReadFloat(const QString& name)
{
    OpenForValue(name);
    return FReg->ReadFloat(name);
}

double TLxRegistry::ReadFloat(const QString& name, double def)
{
    Open();
    return FReg->ValueExists(name) ? FReg->ReadFloat(name) : def;
}

int TLxRegistry::ReadInteger(const QString& name)
{
    OpenForValue(name);
    return FReg->ReadInteger(name);
}

int TLxRegistry::ReadInteger(const QString& name, int def)
{
    Open();
    return FReg->ValueExists(name) ? FReg->ReadInteger(name) : def;
}

QString TLxRegistry::ReadString(const QString& name)
{
    OpenForValue(name);
    return FReg->ReadString(name);
}

QString TLxRegistry::ReadString(const QString& name, const QString& def)
{
    Open();
    return FReg->ValueExists(name) ? FReg->ReadString(name) : def;
}

int TLxRegistry::ReadBinaryData(const QString& name, void* buffer, int bufSize)
{
    OpenForValue(name);
    return FReg->ReadBinaryData(name, buffer, bufSize);
}

template <class F>
void TLxRegistry::WriteAndClose(F write)
{
    // Open sits outside the try: if it raises, no key is open, so there is nothing to close.
    Open();
    try {
        write(*FReg);
    } catch (...) {
        // The key is closed before the error propagates, so a failed write does not leave it open.
        Close();
        throw;
    }
    Close();
}

void TLxRegistry::WriteBool(const QString& name, bool value)
{
    WriteAndClose([&](Registry& r) { r.WriteBool(name, value); });
}

void TLxRegistry::WriteCurrency(const QString& name, double value)
{
    // The value is rounded to the nearest ten-thousandth: 1.23456 stores 12346, which reads back
    // as 1.2346.
    WriteAndClose([&](Registry& r) { r.WriteCurrency(name, std::llround(value * 10000.0)); });
}

void TLxRegistry::WriteDate(const QString& name, TDateTime value)
{
    WriteFloat(name, value.Value);
}

void TLxRegistry::WriteDateTime(const QString& name, TDateTime value)
{
    WriteFloat(name, value.Value);
}

void TLxRegistry::WriteTime(const QString& name, TDateTime value)
{
    WriteFloat(name, value.Value);
}

void TLxRegistry::WriteFloat(const QString& name, double value)
{
    WriteAndClose([&](Registry& r) { r.WriteFloat(name, value); });
}

void TLxRegistry::WriteInteger(const QString& name, int value)
{
    WriteAndClose([&](Registry& r) { r.WriteInteger(name, value); });
}

void TLxRegistry::WriteString(const QString& name, const QString& value)
{
    WriteAndClose([&](Registry& r) { r.WriteString(name, value); });
}

void TLxRegistry::WriteExpandString(const QString& name, const QString& value)
{
    WriteAndClose([&](Registry& r) { r.WriteExpandString(name, value); });
}

void TLxRegistry::WriteBinaryData(const QString& name, const void* buffer, int bufSize)
{
    WriteAndClose([&](Registry& r) { r.WriteBinaryData(name, buffer, bufSize); });
}

bool TLxRegistry::ValueExists(const QString& name)
{
    // Like the reads, this creates the key when it is missing.
    Open();
    return FReg->ValueExists(name);
}

bool TLxRegistry::DeleteKey()
{
    // Works from the path alone, not from the open key.
    return FReg->DeleteKey(KeyPath());
}

bool TLxRegistry::DeleteValue(const QString& name)
{
    // Does not call Open, so it acts on whatever key an earlier read or Open left open; after any
    // write, the key is already closed.
    return FReg->DeleteValue(name);
}

void TLxRegistry::SetSectionWithRules(const QString& aSection)
{
    if (aSection.isEmpty())
        return;
    if (aSection.compare(QLatin1String("Empty"), Qt::CaseInsensitive) == 0)
        FSection.clear();
    else
        FSection = aSection;
}
