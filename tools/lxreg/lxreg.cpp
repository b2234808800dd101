// lxreg: looks at and repairs the registry hives of this platform.
// See README.md for the commands.

#include "platform/ComRegistration.h"
#include "platform/ComText.h"
#include "platform/Registry.h"
#include "platform/RegistryHive.h"
#include "tools/lxreg/RegText.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>
#include <QTextStream>

#include <cstdio>

namespace {
// Wrong argument counts throw this text as a Failure with code 2. main prints it without the
// "lxreg: " prefix because it starts with "usage".
const char kUsage[] = "usage: lxreg [--file HIVE_FILE] COMMAND ARGUMENTS\n"
                      "  keys KEY                  subkeys of KEY\n"
                      "  list KEY                  subkeys (ending with \\) and values (name, type, data)\n"
                      "  read KEY NAME             data of one value\n"
                      "  write KEY NAME TYPE DATA  TYPE: REG_SZ, REG_EXPAND_SZ, REG_DWORD, REG_BINARY\n"
                      "  delete KEY NAME           deletes one value\n"
                      "  delete-key KEY            deletes a key with all its subkeys and values\n"
                      "  export KEY                the key tree as text\n"
                      "  register [--machine] LIBRARY\n"
                      "                            registers the component classes of LIBRARY (an\n"
                      "                            absolute path) for the user, or for the machine\n"
                      "  unregister [--machine] LIBRARY\n"
                      "                            removes the classes registered from LIBRARY\n"
                      "KEY: a backslash path, optionally starting with HKEY_CURRENT_USER (HKCU) or\n"
                      "HKEY_LOCAL_MACHINE (HKLM); HKEY_CURRENT_USER when none is given.\n";

// Thrown out of Run and RunRegistration to end the program, with Code as the exit status: 2 for
// usage and input mistakes, 1 for things that are missing or fail.
struct Failure {
    QString Text;
    int Code;
};

struct KeyRef {
    QString HiveName;
    QString File;
    QString Path;
    HiveScope Scope; // a new file named by --file is made as the hive the key names
};

// A first part that RootKeyFromName accepts picks that hive and is dropped from the path.
// Otherwise the whole path lies under the current user, so "HKLM\Software\X" gives the machine
// hive with the path "Software\X", and "Software\X" gives the user hive. --file replaces only the
// file; the hive name and scope still come from the key.
KeyRef ResolveKey(const QString& key, const QString& fileOption)
{
    QStringList parts = RegistryHive::SplitPath(key);
    RegRootKey root = RegRootKey::CurrentUser;
    if (!parts.isEmpty())
        if (const auto named = RootKeyFromName(parts.first())) {
            root = *named;
            parts.removeFirst();
        }
    return {RootKeyName(root), fileOption.isEmpty() ? RegistryHiveFile(root) : fileOption,
            parts.join(QLatin1Char('\\')), RegistryHiveScope(root)};
}

// register / unregister: the classes of a component library in
// Software\Classes of the user's or the machine's hive.
int RunRegistration(const QString& command, QStringList args, QTextStream& out)
{
    // --machine may stand anywhere among the arguments, and more than once. After it is removed,
    // exactly one argument, the library path, must remain.
    const bool machine = args.removeAll(QStringLiteral("--machine")) > 0;
    if (args.size() != 1)
        throw Failure{QString::fromLatin1(kUsage), 2};
    const QString library = args[0];
    const RegRootKey hive = machine ? RegRootKey::LocalMachine : RegRootKey::CurrentUser;
    const QString whose = machine ? QStringLiteral("the machine") : QStringLiteral("the user");
    // The problem text is computed first so that a relative path can report it with code 2. An
    // absolute path is refused for it only when registering, so a library that no longer exists
    // can still be unregistered by its path.
    const QString problem = LibraryPathProblem(library);
    if (QFileInfo(library).isRelative())
        throw Failure{problem, 2};
    if (command == QLatin1String("register")) {
        if (!problem.isEmpty())
            throw Failure{problem, 1};
        const ComLibraryInfo info = ReadComLibraryInfo(library);
        RegisterComServer(hive, info);
        for (const ComClassInfo& c : info.Classes)
            out << c.ProgID << ' ' << GuidToString(c.ClassID) << " registered for " << whose << '\n';
        return 0;
    }
    // Unregistering works from the path alone. An empty result, including when nothing of the
    // library was ever registered, is an error with code 1.
    const QList<ComClassInfo> removed = UnregisterComServer(hive, library);
    if (removed.isEmpty())
        throw Failure{QStringLiteral("no classes of %1 are registered for %2").arg(library, whose), 1};
    for (const ComClassInfo& c : removed)
        out << (c.ProgID.isEmpty() ? QString() : c.ProgID + QLatin1Char(' ')) << GuidToString(c.ClassID)
            << " unregistered for " << whose << '\n';
    return 0;
}

int Run(QStringList args, QTextStream& out, QTextStream& err)
{
    QString fileOption;
    // --file is recognised only as the very first argument; anywhere else it ends up counted as a
    // command or an argument.
    if (args.size() >= 2 && args[0] == QLatin1String("--file")) {
        fileOption = args[1];
        args = args.mid(2);
    }
    if (args.isEmpty())
        throw Failure{QString::fromLatin1(kUsage), 2};
    const QString command = args.takeFirst();
    if (command == QLatin1String("register") || command == QLatin1String("unregister")) {
        if (!fileOption.isEmpty()) // the classes belong in a hive the programs read
            throw Failure{QStringLiteral("%1 works on the hive of the user or, with --machine, of the machine; "
                                         "not with --file")
                              .arg(command),
                          2};
        return RunRegistration(command, args, out);
    }
    // The count for each command includes KEY, and writes tells whether the command changes the
    // hive. An unknown command and a wrong count both lead to the usage text with code 2.
    struct Shape {
        const char* name;
        int arguments;
        bool writes;
    };
    static const Shape shapes[] = {{"keys", 1, false},  {"list", 1, false},  {"read", 2, false},
                                   {"write", 4, true},  {"delete", 2, true}, {"delete-key", 1, true},
                                   {"export", 1, false}};
    const Shape* shape = nullptr;
    for (const Shape& s : shapes)
        if (command == QLatin1String(s.name))
            shape = &s;
    if (!shape || args.size() != shape->arguments)
        throw Failure{QString::fromLatin1(kUsage), 2};

    const KeyRef key = ResolveKey(args[0], fileOption);
    // A new account has no hive file yet: an empty store. Only write creates
    // it; the listing commands show it empty, and it has nothing to read or delete.
    if (command != QLatin1String("write") && !QFileInfo::exists(key.File)) {
        // read, delete and delete-key fail on the missing file with code 1. keys, list and export
        // print the note to stderr and succeed with nothing on stdout.
        const QString none = QStringLiteral("no settings yet: %1 does not exist").arg(key.File);
        if (shape->writes || command == QLatin1String("read"))
            throw Failure{none, 1};
        err << "lxreg: " << none << '\n';
        return 0;
    }
    // Looking never writes: a missing hive file is not created by it.
    const auto hive = RegistryHive::Open(key.File, !shape->writes, key.Scope);
    // The key as a user would spell it, with the full hive name, used in the messages; the root
    // alone when the path is empty.
    const QString shownKey = key.Path.isEmpty() ? key.HiveName : key.HiveName + QLatin1Char('\\') + key.Path;
    // Used by the listing commands and by export, which otherwise would show a key that does not
    // exist as empty.
    auto requireKey = [&] {
        if (!hive->KeyExists(key.Path))
            throw Failure{QStringLiteral("key \"%1\" not found in %2").arg(shownKey, key.File), 1};
    };

    // Subkeys come first, each followed by a backslash; for list, the values follow as name, type
    // name and plain data, separated by tabs.
    if (command == QLatin1String("keys") || command == QLatin1String("list")) {
        requireKey();
        for (const QString& sub : hive->SubKeys(key.Path))
            out << sub << "\\\n";
        if (command == QLatin1String("list"))
            for (const RegValue& v : hive->Values(key.Path))
                out << v.Name << '\t' << RegDataTypeName(v.Type) << '\t' << PlainData(v) << '\n';
    } else if (command == QLatin1String("read")) {
        const auto value = hive->ReadValue(key.Path, args[1]);
        if (!value)
            throw Failure{QStringLiteral("value \"%1\" not found in \"%2\"").arg(args[1], shownKey), 1};
        out << PlainData(*value) << '\n';
    } else if (command == QLatin1String("write")) {
        const auto type = ParseType(args[2]);
        if (!type)
            throw Failure{QStringLiteral("unknown value type \"%1\"").arg(args[2]), 2};
        QString error;
        // A type or data that does not fit is a usage mistake: exit code 2, with the text
        // ParseData gave.
        const auto value = ParseData(args[1], *type, args[3], &error);
        if (!value)
            throw Failure{error, 2};
        hive->WriteValue(key.Path, *value);
    } else if (command == QLatin1String("delete")) {
        if (!hive->DeleteValue(key.Path, args[1]))
            throw Failure{QStringLiteral("value \"%1\" not found in \"%2\"").arg(args[1], shownKey), 1};
    } else if (command == QLatin1String("delete-key")) {
        // An empty path is the hive's root, which is refused before DeleteKey is called.
        if (key.Path.isEmpty())
            throw Failure{QStringLiteral("the root of a hive cannot be deleted"), 2};
        if (!hive->DeleteKey(key.Path))
            throw Failure{QStringLiteral("key \"%1\" not found in %2").arg(shownKey, key.File), 1};
    } else { // export
        requireKey();
        out << "; lxreg export of " << key.File << "\n\n";
        // StoredPath gives the key's path as it is stored, so headers keep the stored case even
        // when the user typed another: "HKCU\SOFTWARE\Ostrel" is exported as
        // "...\Software\Ostrel". requireKey has just checked that the key exists.
        ExportTree(*hive, key.HiveName, *hive->StoredPath(key.Path), out);
    }
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    try {
        return Run(app.arguments().mid(1), out, err);
    } catch (const Failure& f) {
        // Stdout is flushed before the message, so any output already made comes before the error.
        out.flush();
        // The usage text is printed as it is; every other message gets the "lxreg: " prefix, and a
        // final newline when it lacks one.
        err << (f.Code == 2 && f.Text.startsWith(QLatin1String("usage")) ? QString() : QStringLiteral("lxreg: "))
            << f.Text << (f.Text.endsWith(QLatin1Char('\n')) ? "" : "\n");
        return f.Code;
    } catch (const Exception& e) {
        out.flush();
        err << "lxreg: " << e.Message() << '\n';
        return 1;
    }
}
