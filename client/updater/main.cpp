// The update program: brings the client installation up to date from the
// application server or a shared folder, then starts the client again.
#include "client/updater/src/MainForm.h"
#include "client/updater/src/UnattendedRun.h"
#include "common/ParamStr.h"
#include "ui/QtUserInterface.h"

#include <QApplication>
#include <memory>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(true);
    QStringList params;
    for (int i = 1; i < argc; ++i)
        params.append(QString::fromLocal8Bit(argv[i]));
    SetParamList(params);
    if (UnattendedRecordFile().isEmpty())
        SetUserInterface(std::make_shared<QtUserInterface>());
    else
        SetUserInterface(std::make_shared<TUnattendedUserInterface>());
    try {
        return TMainForm::Start();
    } catch (const std::exception& e) {
        UI().ShowException(e);
        return 1;
    }
}
