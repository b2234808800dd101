// Renders the updater's settings window to PNG files so it can be looked at:
// updater-screenshots <folder>. The window opens as a user first sees it: a
// settings store of its own (nothing chosen yet) and no server reached, so
// the list holds the built-in resources.
#include "client/updater/shell/MainForm.h"
#include "client/updater/engine/UpdaterParams.h"
#include "common/UserInterface.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <cstdio>

namespace {
QString gFolder;
int gFailures = 0;

void Save(QWidget* window, const QString& name)
{
    window->show();
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    const QString path = QDir(gFolder).filePath(name + QStringLiteral(".png"));
    if (!window->grab().save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        ++gFailures;
        return;
    }
    std::printf("%s %dx%d\n", qPrintable(path), window->width(), window->height());
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: updater-screenshots <folder>\n");
        return 2;
    }
    // Never the user's own settings: a store that exists for this run only.
    QTemporaryDir home;
    if (!home.isValid()) {
        std::fprintf(stderr, "cannot make a temporary folder\n");
        return 1;
    }
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    QApplication app(argc, argv);
    gFolder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(gFolder);
    SetApplicationTitle(QStringLiteral("Обновление клиентской части"));
    TUpdaterParams::Init();
    {
        TMainForm form;
        Save(&form, QStringLiteral("settings_first_run"));
        form.cmbShare->click();
        form.edtPath->setText(QStringLiteral("/srv/client"));
        Save(&form, QStringLiteral("settings_share"));
    }
    TUpdaterParams::Free();
    return gFailures ? 1 : 0;
}
