// The update program: brings the client installation up to date from the
// application server or a shared folder, then starts the client again.
#include "client/updater/shell/CommandLine.h"
#include "client/updater/shell/ExitStatus.h"
#include "client/updater/shell/MainForm.h"
#include "client/updater/shell/SilentRun.h"
#include "client/updater/shell/UnattendedRun.h"
#include "common/ParamStr.h"
#include "server_client/NServerError.h"
#include "ui/QtUserInterface.h"

#include <QApplication>
#include <cstdio>
#include <malloc.h>
#include <memory>
#include <vector>

namespace {

bool HasSilentSwitch(const QStringList& AParams)
{
    for (const QString& p : AParams)
        if (p.compare(QLatin1String("/SILENT"), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The platforms to try when none is chosen: the displays the environment
// names, then "offscreen", so that a display that cannot be opened leaves a
// run without a screen instead of an abort.
QByteArray PlatformsToTry()
{
    QByteArray list;
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        list += "wayland;";
    if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        list += "xcb;";
    return list + "offscreen";
}

} // namespace

int main(int argc, char* argv[])
{
    // A download handles some hundred kilobytes of short-lived memory per
    // chunk; kept at the top of the heap, it is not faulted in afresh for
    // every chunk.
    mallopt(M_TOP_PAD, 16 << 20);
    QStringList rawParams;
    for (int i = 1; i < argc; ++i)
        rawParams.append(QString::fromLocal8Bit(argv[i]));
    // Usage and version need no display, settings, log or lock.
    switch (CommandLineRequest(rawParams)) {
    case TCommandLineRequest::Usage:
        std::fputs(UsageText().toUtf8().constData(), stdout);
        return 0;
    case TCommandLineRequest::Version:
        std::fputs(VersionText().toUtf8().constData(), stdout);
        return 0;
    case TCommandLineRequest::Run:
        break;
    }

    // A silent run is a QCoreApplication: it never needs a platform plugin.
    // An explicit QT_QPA_PLATFORM is the user's choice and is kept.
    const bool platformChosen = !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
    const bool noDisplay =
        !platformChosen && qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    TSilentReason silent = HasSilentSwitch(rawParams) ? TSilentReason::Switch
                           : noDisplay                ? TSilentReason::NoScreen
                                                      : TSilentReason::None;
    std::unique_ptr<QCoreApplication> app;
    const QByteArray platforms = PlatformsToTry();
    std::vector<char*> args(argv, argv + argc);
    if (silent != TSilentReason::None) {
        app = std::make_unique<QCoreApplication>(argc, argv);
    } else {
        if (!platformChosen) {
            args.insert(args.begin() + 1, {const_cast<char*>("-platform"), const_cast<char*>(platforms.constData())});
            argc = int(args.size());
        }
        args.push_back(nullptr);
        app = std::make_unique<QApplication>(argc, args.data());
        if (!platformChosen && QGuiApplication::platformName() == QLatin1String("offscreen"))
            silent = TSilentReason::NoScreen;
        argv = args.data();
        QApplication::setQuitOnLastWindowClosed(true);
    }
    // Qt has taken its own arguments out.
    QStringList params;
    for (int i = 1; i < argc; ++i)
        params.append(QString::fromLocal8Bit(argv[i]));
    SetParamList(params);
    SetSilentRun(silent);
    if (silent != TSilentReason::None)
        InstallSilentRun();
    else if (UnattendedRecordFile().isEmpty())
        SetUserInterface(std::make_shared<QtUserInterface>());
    else
        SetUserInterface(std::make_shared<TUnattendedUserInterface>());
    try {
        return TMainForm::Start();
    } catch (const std::exception& e) {
        // What escapes the run was logged where it was raised.
        if (SilentRun())
            PrintToStderr(GetErrorMessage(e));
        else
            UI().ShowException(e);
        return esConfiguration;
    }
}
