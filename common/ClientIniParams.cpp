/*
 * Builds a process-wide sorted list of name=value lines from the client configuration file on the
 * first query, and answers lookups from it under one mutex. Build reads either a file without
 * sections as bare lines, or the COMMON and SERVER sections followed by the section named by
 * ServerMode. SetIniFileName alone does not rebuild; only ResetClientParams clears the built flag,
 * so the next query reads the file last named.
 */
#include "common/ClientIniParams.h"

#include "common/IniFile.h"
#include "common/TextFile.h"
#include "platform/KnownFolders.h"

#include <algorithm>
#include <mutex>

namespace {
// Sorted by whole line ignoring case; a line equal to one present is dropped.
class FlatList {
public:
    void Clear() { FLines.clear(); }
    void Add(const QString& line)
    {
        // lower_bound under the same case-insensitive order keeps the list sorted. Adding "host=a"
        // where "HOST=A" already stands finds that line at the insertion point and drops the new
        // one.
        const auto at = std::lower_bound(FLines.begin(), FLines.end(), line, Less);
        if (at != FLines.end() && at->compare(line, Qt::CaseInsensitive) == 0)
            return;
        FLines.insert(at, line);
    }
    void AddAll(const QStringList& lines)
    {
        for (const QString& line : lines)
            Add(line);
    }
    // A linear scan, because the list is ordered by whole line and not by name. Lines without "="
    // never match, and the first match in sort order is returned.
    qsizetype IndexOfName(const QString& name) const
    {
        for (qsizetype i = 0; i < FLines.size(); ++i) {
            const qsizetype eq = FLines[i].indexOf(QLatin1Char('='));
            if (eq >= 0 && QStringView(FLines[i]).left(eq).compare(name, Qt::CaseInsensitive) == 0)
                return i;
        }
        return -1;
    }
    QString Value(const QString& name) const
    {
        const qsizetype i = IndexOfName(name);
        return i < 0 ? QString() : FLines[i].mid(FLines[i].indexOf(QLatin1Char('=')) + 1);
    }
    void SetValue(const QString& name, const QString& value)
    {
        // Removing the old line and adding the new one keeps the sort; only the first line with
        // that name is replaced.
        const qsizetype i = IndexOfName(name);
        if (i >= 0)
            FLines.removeAt(i);
        Add(name + QLatin1Char('=') + value);
    }
    const QStringList& Lines() const { return FLines; }

private:
    static bool Less(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; }
    QStringList FLines;
};

struct ConfigState {
    std::mutex lock;
    QString iniFileName = ClientIniName;
    bool built = false;
    FlatList list;
};

ConfigState& State()
{
    static ConfigState state;
    return state;
}

void Build(ConfigState& s)
{
    s.built = true; // a failed first build is not repeated
    s.list.Clear();
    if (s.iniFileName.isEmpty())
        return;
    const TMemIniFile ini(s.iniFileName);
    if (ini.ReadSections().isEmpty()) {
        // A file of bare name=value lines; raises when the file is missing.
        s.list.AddAll(SplitTextLines(ReadTextFile(s.iniFileName)));
        return;
    }
    s.list.AddAll(ini.ReadSectionValues(QStringLiteral("COMMON")));
    s.list.AddAll(ini.ReadSectionValues(QStringLiteral("SERVER")));
    QString mode = s.list.Value(QStringLiteral("ServerMode")).toUpper();
    // A file with a CORBA section but no ServerMode is treated as CORBA mode, and ServerMode=CORBA
    // is added to the list so readers see it.
    if (mode.isEmpty() && ini.SectionExists(QStringLiteral("CORBA"))) {
        mode = QStringLiteral("CORBA");
        s.list.SetValue(QStringLiteral("ServerMode"), mode);
    }
    if (!mode.isEmpty())
        s.list.AddAll(ini.ReadSectionValues(mode));
}

void EnsureBuilt(ConfigState& s)
{
    if (!s.built)
        Build(s);
}
} // namespace

QString IniFileName()
{
    ConfigState& s = State();
    std::lock_guard guard(s.lock);
    return s.iniFileName;
}

void SetIniFileName(const QString& fileName)
{
    ConfigState& s = State();
    std::lock_guard guard(s.lock);
    s.iniFileName = fileName;
}

void InitIniFileName(const std::optional<QString>& iniSwitchValue)
{
    SetIniFileName(iniSwitchValue ? *iniSwitchValue : ProgramFolder() + QLatin1Char('/') + ClientIniName);
}

QString GetClientParam(const QString& name)
{
    ConfigState& s = State();
    std::lock_guard guard(s.lock);
    EnsureBuilt(s);
    return s.list.Value(name);
}

QStringList ClientParamLines()
{
    ConfigState& s = State();
    std::lock_guard guard(s.lock);
    EnsureBuilt(s);
    return s.list.Lines();
}

void ResetClientParams()
{
    ConfigState& s = State();
    std::lock_guard guard(s.lock);
    s.built = false;
    s.list.Clear();
}
