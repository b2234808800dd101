/*
 * Reads the command line for the two requests that are answered without running an update, and
 * builds their texts. CommandLineRequest only inspects the parameters. UsageText and VersionText
 * return text that ends in a newline for the caller to print. The usage text takes its exit-status
 * lines from ExitStatusLines, so the status list is written in one place.
 */
#include "client/updater/shell/CommandLine.h"

#include "client/updater/shell/ExitStatus.h"
#include "common/FileVersionInfo.h"

TCommandLineRequest CommandLineRequest(const QStringList& AParams)
{
    // Help is searched over all parameters before version, so "--version --help" gives Usage in
    // either order. Matches are exact: "--HELP" or "/?x" falls through to Run.
    for (const QString& p : AParams)
        if (p == QLatin1String("--help") || p == QLatin1String("/?"))
            return TCommandLineRequest::Usage;
    for (const QString& p : AParams)
        if (p == QLatin1String("--version"))
            return TCommandLineRequest::Version;
    return TCommandLineRequest::Run;
}

QString UsageText()
{
    // Kept in step with the switches that the controller and the main form read. For example, the
    // 100 s of /ROOTPROCESS is the controller's 100 one-second waits.
    return QStringLiteral("Usage: updater [switch...]\n"
                          "Brings the client installation in the program's folder up to date from the\n"
                          "application server or a shared folder. Without /UPDATEMODE or /SILENT it opens\n"
                          "the settings window. Switches are case-insensitive; a value follows the first \":\".\n"
                          "\n"
                          "  /UPDATEMODE             update at once, then start the client with /AFTERUPDATE\n"
                          "  /SILENT                 no window, no question: messages to the log and stderr\n"
                          "  /ROOTPROCESS:<pid>      first wait (up to about 100 s) for that process to end\n"
                          "  /UPDATESHAREPATH:<dir>  shared folder to update from when the update kind is 4\n"
                          "  /INI:<file>             configuration file (default: Tav2Clnt.ini beside the program)\n"
                          "  /PREFIX:<text>          own settings key, log file (TavBoot_<text>.log) and instance\n"
                          "  /REGNAME:<text>         own settings key\n"
                          "  /INSTANCE               start the client without waiting for its running instance\n"
                          "  /AFTERUPDATE            not read; passed to the client after an update\n"
                          "  --help, /?              this text\n"
                          "  --version               the program's version\n"
                          "\n"
                          "Without a display (no DISPLAY or WAYLAND_DISPLAY, or it cannot be opened) the\n"
                          "updater runs as with /SILENT.\n"
                          "\n"
                          "Exit status with /UPDATEMODE or /SILENT (otherwise 0, or 1 without the\n"
                          "configuration file):\n") +
           ExitStatusLines();
}

QString VersionText()
{
    TFileVersionInfo info;
    info.Init();
    // An empty or absent product name falls back to "updater", so the line is never just a
    // version.
    QString name = info.GetStringInfo(QStringLiteral("ProductName"));
    if (name.isEmpty())
        name = QStringLiteral("updater");
    return name + QLatin1Char(' ') + info.GetVerStr(true) + QLatin1Char('\n');
}
