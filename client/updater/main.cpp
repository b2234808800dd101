// The update program: brings the client installation up to date from the
// application server or a shared folder, then starts the client again.
#include "client/updater/src/MainForm.h"
#include "client/updater/src/UnattendedRun.h"
#include "common/ParamStr.h"
#include "ui/QtUserInterface.h"

#include <QApplication>
#include <malloc.h>
#include <memory>

int main(int argc, char* argv[])
{
    // A download handles some hundred kilobytes of short-lived memory per
    // chunk; kept at the top of the heap, it is not faulted in afresh for
    // every chunk.
    mallopt(M_TOP_PAD, 16 << 20);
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
