/*
 * Parses INI text into an ordered list of sections, each keeping its cleaned lines, and answers
 * lookups by scanning them in order. SetText rebuilds everything, so loading replaces any earlier
 * content. Reads find the first section and the first line whose name matches, without regard to
 * case. WriteString edits a line or appends one in memory. Numbers and booleans are read through
 * ReadString.
 */
#include "common/IniFile.h"

#include "common/TextFile.h"
#include "common/TextUtils.h"

#include <QFileInfo>

namespace {
// Returns the text before the first '=', or empty text when the line has none.
QString NameOf(const QString& line)
{
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    return eq < 0 ? QString() : line.left(eq);
}
} // namespace

TMemIniFile::TMemIniFile(const QString& fileName) : FFileName(fileName)
{
    // A missing file is not an error; the object simply has no sections.
    if (!fileName.isEmpty() && QFileInfo::exists(fileName))
        SetText(ReadTextFile(fileName));
}

TMemIniFile TMemIniFile::FromText(const QString& text)
{
    TMemIniFile ini;
    ini.SetText(text);
    return ini;
}

void TMemIniFile::SetText(const QString& text)
{
    FSections.clear();
    Section* current = nullptr;
    for (const QString& raw : SplitTextLines(text)) {
        const QString line = TrimBlanks(raw);
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        // A header needs both brackets; "[a" falls through and, inside a section, is kept as a
        // plain line.
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            // Duplicate headers become separate sections. Find returns the first one, so the lines
            // under a later duplicate are never found by name.
            FSections.append(Section{TrimBlanks(line.mid(1, line.size() - 2)), {}});
            // Appending can move the list's storage, so current is reset right after each append.
            current = &FSections.last();
            continue;
        }
        // Lines before the first header are dropped.
        if (!current)
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Lines are stored as name=value with the blanks around '=' removed: " a = 1 " becomes
        // "a=1".
        if (eq >= 0)
            current->lines << TrimBlanks(line.left(eq)) + QLatin1Char('=') + TrimBlanks(line.mid(eq + 1));
        else
            current->lines << line;
    }
}

const TMemIniFile::Section* TMemIniFile::Find(const QString& section) const
{
    for (const Section& s : FSections)
        if (s.name.compare(section, Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

qsizetype TMemIniFile::IndexOfName(const QStringList& lines, const QString& name)
{
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (lines[i].indexOf(QLatin1Char('=')) >= 0 && NameOf(lines[i]).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QStringList TMemIniFile::ReadSections() const
{
    QStringList names;
    for (const Section& s : FSections)
        names << s.name;
    return names;
}

bool TMemIniFile::SectionExists(const QString& section) const
{
    return Find(section) != nullptr;
}

QStringList TMemIniFile::ReadSection(const QString& section) const
{
    QStringList names;
    if (const Section* s = Find(section))
        for (const QString& line : s->lines)
            if (line.indexOf(QLatin1Char('=')) >= 0)
                names << NameOf(line);
    return names;
}

QStringList TMemIniFile::ReadSectionValues(const QString& section) const
{
    const Section* s = Find(section);
    return s ? s->lines : QStringList();
}

bool TMemIniFile::ValueExists(const QString& section, const QString& name) const
{
    const Section* s = Find(section);
    return s && IndexOfName(s->lines, name) >= 0;
}

QString TMemIniFile::ReadString(const QString& section, const QString& name, const QString& def) const
{
    const Section* s = Find(section);
    if (!s)
        return def;
    const qsizetype i = IndexOfName(s->lines, name);
    // Everything after the first '=' is the value, so "a=b=c" reads as "b=c".
    return i < 0 ? def : s->lines[i].mid(s->lines[i].indexOf(QLatin1Char('=')) + 1);
}

int TMemIniFile::ReadInteger(const QString& section, const QString& name, int def) const
{
    // A missing value reads as empty text, which fails every conversion below and so gives def.
    const QString text = ReadString(section, name);
    bool ok = false;
    int value = 0;
    // "$1F" and "0x1f" both give 31; "12abc" fails and gives def.
    if (text.startsWith(QLatin1Char('$')))
        value = text.mid(1).toInt(&ok, 16);
    else if (text.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive))
        value = text.mid(2).toInt(&ok, 16);
    else
        value = text.toInt(&ok, 10);
    return ok ? value : def;
}

bool TMemIniFile::ReadBool(const QString& section, const QString& name, bool def) const
{
    // Any nonzero number, for example "2", reads as true.
    return ReadInteger(section, name, def ? 1 : 0) != 0;
}

void TMemIniFile::WriteString(const QString& section, const QString& name, const QString& value)
{
    // The const_cast only removes the constness that Find adds; the object itself is not const
    // here.
    Section* s = const_cast<Section*>(Find(section));
    if (!s) {
        // A new section takes the name as given, while an existing section keeps its original
        // spelling.
        FSections.append(Section{section, {}});
        s = &FSections.last();
    }
    const QString line = name + QLatin1Char('=') + value;
    const qsizetype i = IndexOfName(s->lines, name);
    if (i < 0)
        s->lines << line;
    else
        s->lines[i] = line;
}
