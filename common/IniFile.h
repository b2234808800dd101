#pragma once
// An INI file held in memory: "[section]" headers and name=value lines,
// sections and names compared without regard to case. Lines are trimmed,
// blanks around "=" dropped, lines starting with ";" and lines before the
// first section ignored. Read with the rules of TextFile.h.

#include <QList>
#include <QString>
#include <QStringList>

class TMemIniFile {
public:
    TMemIniFile() = default;
    // A missing file gives an object without sections; a file that exists
    // but cannot be read raises EFOpenError.
    explicit TMemIniFile(const QString& fileName);

    static TMemIniFile FromText(const QString& text);
    void SetText(const QString& text);

    const QString& FileName() const { return FFileName; }
    QStringList ReadSections() const;
    bool SectionExists(const QString& section) const;
    // The names of a section, and its lines as name=value.
    QStringList ReadSection(const QString& section) const;
    QStringList ReadSectionValues(const QString& section) const;
    bool ValueExists(const QString& section, const QString& name) const;
    QString ReadString(const QString& section, const QString& name, const QString& def = QString()) const;
    // Decimal or "$"/"0x" hexadecimal; def when not a number.
    int ReadInteger(const QString& section, const QString& name, int def = 0) const;
    // ReadInteger(...) != 0.
    bool ReadBool(const QString& section, const QString& name, bool def = false) const;
    // Changes the object only; nothing is written back.
    void WriteString(const QString& section, const QString& name, const QString& value);

private:
    struct Section {
        QString name;
        QStringList lines;
    };
    const Section* Find(const QString& section) const;
    static qsizetype IndexOfName(const QStringList& lines, const QString& name);

    QString FFileName;
    QList<Section> FSections;
};
