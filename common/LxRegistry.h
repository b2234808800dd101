#pragma once
// TLxRegistry: one registry key addressed by a root section and a section,
// with typed reads (with or without a default) and writes in the classic
// value formats: Boolean as DWORD, Float/Date/Time/DateTime as the 8-byte
// IEEE double of REG_BINARY (date-time as days since 1899-12-30), Currency
// as the value x 10000 in 8 bytes.

#include "common/DateTime.h"
#include "platform/Registry.h"

#include <QObject>
#include <QString>

#include <memory>

enum TTypeSection { tHKEY_LOCAL_MACHINE = 0, tHKEY_CURRENT_USER = 1 };
enum TTypeAccess { tKEY_ALL_ACCESS = 0, tKEY_READ = 1, tKEY_WRITE = 2 };

class TLxRegistry : public QObject {
public:
    // Root section "\Software\", HKEY_CURRENT_USER, all access, no section.
    explicit TLxRegistry(QObject* owner = nullptr);
    static std::unique_ptr<TLxRegistry> CreateSection(const QString& aSection);
    ~TLxRegistry() override;

    QString RootSection() const { return FRootSection; }
    void SetRootSection(const QString& value); // appends "\" when missing
    QString Section() const { return FSection; }
    void SetSection(const QString& value) { FSection = value; }
    TTypeSection TypeSection() const { return FTypeSection; }
    void SetTypeSection(TTypeSection value);
    TTypeAccess TypeAccess() const { return FTypeAccess; }
    void SetTypeAccess(TTypeAccess value);
    Registry& Reg() const { return *FReg; }

    // Closes any open key and opens the addressed one, creating it.
    void Open();
    void Close();

    bool ReadBool(const QString& name);
    bool ReadBool(const QString& name, bool def);
    double ReadCurrency(const QString& name);
    double ReadCurrency(const QString& name, double def);
    TDateTime ReadDate(const QString& name);
    TDateTime ReadDate(const QString& name, TDateTime def);
    TDateTime ReadDateTime(const QString& name);
    TDateTime ReadDateTime(const QString& name, TDateTime def);
    double ReadFloat(const QString& name);
    double ReadFloat(const QString& name, double def);
    int ReadInteger(const QString& name);
    int ReadInteger(const QString& name, int def);
    QString ReadString(const QString& name);
    QString ReadString(const QString& name, const QString& def);
    TDateTime ReadTime(const QString& name);
    TDateTime ReadTime(const QString& name, TDateTime def);
    int ReadBinaryData(const QString& name, void* buffer, int bufSize);

    void WriteBool(const QString& name, bool value);
    void WriteCurrency(const QString& name, double value);
    void WriteDate(const QString& name, TDateTime value);
    void WriteDateTime(const QString& name, TDateTime value);
    void WriteFloat(const QString& name, double value);
    void WriteInteger(const QString& name, int value);
    void WriteString(const QString& name, const QString& value);
    void WriteTime(const QString& name, TDateTime value);
    void WriteExpandString(const QString& name, const QString& value);
    void WriteBinaryData(const QString& name, const void* buffer, int bufSize);

    bool ValueExists(const QString& name);
    // Deletes the addressed key with its subkeys, without opening it.
    bool DeleteKey();
    // Deletes a value of the key that is open now.
    bool DeleteValue(const QString& name);
    // Empty: no change; "Empty" (any case): no section; else the section.
    void SetSectionWithRules(const QString& aSection);

    // Hive name, root section and section run together.
    QString FullPath() const;

private:
    QString KeyPath() const { return FRootSection + FSection; }
    void OpenForValue(const QString& name); // opens; the value must exist
    template <class F>
    void WriteAndClose(F write);

    std::unique_ptr<Registry> FReg;
    QString FSection;
    TTypeSection FTypeSection = tHKEY_CURRENT_USER;
    TTypeAccess FTypeAccess = tKEY_ALL_ACCESS;
    QString FRootSection;
};
