/*
 * Maps component classes to library files inside registry hive files under Software\Classes. Each
 * class ID key's InprocServer32 default value holds the library path, and each ProgID's CLSID
 * subkey default value holds the class ID as a string. Lookups read the current user's hive first
 * and then the machine's, skipping any hive whose file is missing or empty. Registration writes to
 * one chosen hive. Unregistration removes, from one hive, every class whose server path matches a
 * library, together with every ProgID that points at one of those classes.
 */
#include "platform/ComRegistration.h"

#include "platform/ComText.h"
#include "platform/RegistryHive.h"

#include <QDir>
#include <QFileInfo>

const QString kClassesKey = QStringLiteral("Software\\Classes");

namespace {
QString ClassKey(const QString& AClassID)
{
    return kClassesKey + QStringLiteral("\\CLSID\\") + AClassID;
}

QString ServerKey(const QString& AClassID)
{
    return ClassKey(AClassID) + QStringLiteral("\\InprocServer32");
}

QString ProgIDKey(const QString& AProgID)
{
    return kClassesKey + QLatin1Char('\\') + AProgID + QStringLiteral("\\CLSID");
}

// Only string and expandable-string values count; a value of any other type reads as absent.
std::optional<QString> Text(const std::optional<RegValue>& AValue)
{
    if (!AValue || (AValue->Type != RegDataType::String && AValue->Type != RegDataType::ExpandString))
        return std::nullopt;
    return AValue->Text;
}

// The default value of the key in the user's hive, else in the machine's;
// a hive without a file (or with an empty one) has nothing and is not created.
bool HasHive(const QString& AFile)
{
    const QFileInfo info(AFile);
    return info.isFile() && info.size() > 0;
}

std::optional<QString> MergedDefault(const QString& AKey)
{
    for (const RegRootKey root : {RegRootKey::CurrentUser, RegRootKey::LocalMachine}) {
        const QString file = RegistryHiveFile(root);
        if (!HasHive(file))
            continue;
        // The first hive with a string default value wins, and the machine hive is then not
        // consulted.
        const auto hive = RegistryHive::Open(file, true);
        if (const auto value = Text(hive->ReadValue(AKey, QString())))
            return value;
    }
    return std::nullopt;
}
} // namespace

QString LibraryPathProblem(const QString& APath)
{
    const QFileInfo info(APath);
    // The checks run in order, so the message names only the first problem; an empty result means
    // the path is usable.
    if (APath.isEmpty() || info.isRelative())
        return QStringLiteral("the library must be given by its absolute path: %1").arg(APath);
    if (!info.exists())
        return QStringLiteral("%1 does not exist").arg(APath);
    if (!info.isFile())
        return QStringLiteral("%1 is not a regular file").arg(APath);
    return QString();
}

bool IsValidProgID(const QString& AProgID)
{
    // A backslash would split the ProgID into nested keys; the length limit is the hive's maximum
    // key-name length.
    return !AProgID.isEmpty() && AProgID.size() <= RegistryHive::kMaxKeyNameLength &&
           !AProgID.contains(QLatin1Char('\\'));
}

std::optional<QString> RegisteredClassLibrary(const CLSID& AClassID)
{
    const auto path = MergedDefault(ServerKey(GuidToString(AClassID)));
    // A user entry naming a file that no longer exists hides any machine entry: the result is
    // empty rather than falling back.
    if (!path || !LibraryPathProblem(*path).isEmpty())
        return std::nullopt;
    return path;
}

std::optional<CLSID> RegisteredClassID(const QString& AProgID)
{
    if (!IsValidProgID(AProgID))
        return std::nullopt;
    const auto id = MergedDefault(ProgIDKey(AProgID));
    // A default value that does not parse as a GUID also yields no class.
    return id ? StringToGuid(*id) : std::nullopt;
}

void RegisterComServer(RegRootKey AHive, const ComLibraryInfo& ALibrary)
{
    // Every check runs before the hive is opened, so a bad path or class name leaves the hive
    // untouched.
    const QString problem = LibraryPathProblem(ALibrary.Path);
    if (!problem.isEmpty())
        throw Exception(problem);
    if (ALibrary.Classes.isEmpty())
        throw Exception(QStringLiteral("%1 declares no component classes").arg(ALibrary.Path));
    for (const ComClassInfo& c : ALibrary.Classes)
        if (!IsValidProgID(c.ProgID))
            throw Exception(
                QStringLiteral("the class name \"%1\" of %2 cannot be a registry key").arg(c.ProgID, ALibrary.Path));
    // The cleaned path is stored so that UnregisterComServer can match it by comparing cleaned
    // paths.
    const QString path = QDir::cleanPath(ALibrary.Path);
    const auto hive = RegistryHive::Open(RegistryHiveFile(AHive), false, RegistryHiveScope(AHive));
    for (const ComClassInfo& c : ALibrary.Classes) {
        const QString id = GuidToString(c.ClassID);
        hive->WriteValue(ServerKey(id), RegValue::MakeString(QString(), path));
        hive->WriteValue(ProgIDKey(c.ProgID), RegValue::MakeString(QString(), id));
    }
}

QList<ComClassInfo> UnregisterComServer(RegRootKey AHive, const QString& APath)
{
    QList<ComClassInfo> removed;
    const QString file = RegistryHiveFile(AHive);
    // A missing or empty hive file is not created just to find nothing to remove.
    if (!HasHive(file))
        return removed;
    const QString path = QDir::cleanPath(APath);
    const auto hive = RegistryHive::Open(file, false, RegistryHiveScope(AHive));
    QStringList classKeys;
    QList<CLSID> classes;
    // Subkeys that are not GUIDs, or whose server value is not a string or names another file, are
    // left in place.
    for (const QString& key : hive->SubKeys(kClassesKey + QStringLiteral("\\CLSID"))) {
        const auto id = StringToGuid(key);
        const auto server = Text(hive->ReadValue(ServerKey(key), QString()));
        if (id && server && QDir::cleanPath(*server) == path) {
            classKeys << key;
            classes << *id;
        }
    }
    // The ProgIDs go first: a ProgID never points at a class that is gone.
    QList<bool> named(classes.size(), false);
    for (const QString& key : hive->SubKeys(kClassesKey)) {
        // The CLSID container itself is not a ProgID.
        if (key.compare(QLatin1String("CLSID"), Qt::CaseInsensitive) == 0)
            continue;
        const auto target =
            Text(hive->ReadValue(kClassesKey + QLatin1Char('\\') + key + QStringLiteral("\\CLSID"), QString()));
        const auto id = target ? StringToGuid(*target) : std::nullopt;
        // Only ProgIDs that point at a class being removed are deleted.
        const qsizetype index = id ? classes.indexOf(*id) : -1;
        if (index < 0)
            continue;
        hive->DeleteKey(kClassesKey + QLatin1Char('\\') + key);
        removed.append({key, classes[index]});
        named[index] = true;
    }
    // Each class is reported once for every ProgID that named it, or once with an empty ProgID if
    // none did; a class with two ProgIDs yields two entries.
    for (qsizetype i = 0; i < classes.size(); ++i) {
        hive->DeleteKey(ClassKey(classKeys[i]));
        if (!named[i])
            removed.append({QString(), classes[i]});
    }
    return removed;
}
