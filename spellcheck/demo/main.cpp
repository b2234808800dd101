// orthova-demo: a small host program for the Orthova library. It loads
// libOrthova.so from its own folder at run time, creates the component on
// its form and lets the user type; options run it unattended:
//   --demo-seconds N   quit after N seconds, printing what the overlay lists
//   --screenshot FILE  wait for the mistakes state, open the menu, save a PNG
#include "spellcheck/widgets/OrthovaApi.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QFrame>
#include <QLabel>
#include <QLibrary>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <cstdio>

namespace {

struct OrthovaLibrary {
    Orthova_Create_t create = nullptr;
    Orthova_Loaded_t loaded = nullptr;
    Orthova_StopAll_t stopAll = nullptr;
};

QWidget* BuildForm()
{
    auto* form = new QWidget;
    form->setObjectName("DemoForm");
    form->setWindowTitle("Orthova demo");
    form->resize(520, 330);
    auto* layout = new QFormLayout(form);
    layout->setContentsMargins(12, 36, 12, 12);
    auto* title = new QLineEdit("Отчёт о проделанной работе", form);
    title->setObjectName("edTitle");
    auto* subject = new QLineEdit("Quarterly report on teh budget", form);
    subject->setObjectName("edSubject");
    auto* memo = new QTextEdit(form);
    memo->setObjectName("memoText");
    memo->setPlainText("Уважаемые коллеги! Напоминаем, что отчёты за квартал нужно сдать до пятници.\n"
                       "The report didn't reach the accounting departmnt in time.");
    auto* notes = new QPlainTextEdit(form);
    notes->setObjectName("memoNotes");
    notes->setPlainText("Ёлка стоит в холле. The 21st meeting is on Friday.");
    layout->addRow(new QLabel("Заголовок:", form), title);
    layout->addRow(new QLabel("Subject:", form), subject);
    layout->addRow(new QLabel("Текст:", form), memo);
    layout->addRow(new QLabel("Заметки:", form), notes);
    return form;
}

// The overlay's findings, read through the host's own Qt object tree.
QStringList Findings(QWidget* form)
{
    QStringList lines;
    auto* overlay = form->findChild<QFrame*>("fr_spell");
    auto* menu = overlay ? overlay->findChild<QMenu*>("Menu") : nullptr;
    if (!overlay) {
        lines << "overlay: none";
        return lines;
    }
    auto* nok = overlay->findChild<QToolButton*>("SpellNOk");
    const bool mistakes = overlay->isVisible() && nok && nok->isVisible();
    lines << QString("overlay: %1")
                 .arg(!overlay->isVisible() ? "hidden (texts correct)"
                      : mistakes            ? "mistakes"
                                            : "initial");
    if (mistakes && menu) {
        emit menu->aboutToShow(); // as when the user opens it: the words' submenus are made then
        for (QAction* word : menu->actions()) {
            QStringList suggestions;
            if (word->menu()) {
                emit word->menu()->aboutToShow(); // and each fills in when it opens
                for (QAction* s : word->menu()->actions())
                    suggestions << s->text();
            }
            lines << QString("  %1 -> %2").arg(word->text(), suggestions.join(", "));
        }
    }
    return lines;
}

void PrintFindings(QWidget* form)
{
    for (const QString& line : Findings(form))
        std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

bool InMistakesState(QWidget* form)
{
    auto* overlay = form->findChild<QFrame*>("fr_spell");
    auto* nok = overlay ? overlay->findChild<QToolButton*>("SpellNOk") : nullptr;
    return overlay && overlay->isVisible() && nok && nok->isVisible();
}

bool SaveScreenshot(QWidget* form, const QString& file)
{
    // Pop-up menus are windows of their own: paint them where they stand,
    // on a canvas large enough for the form and every open menu.
    const QPoint origin = form->mapToGlobal(QPoint(0, 0));
    QRect canvas(QPoint(0, 0), form->size());
    QList<QWidget*> menus;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMenu*>(w) && w->isVisible()) {
            menus << w;
            canvas |= w->geometry().translated(-origin);
        }
    }
    QImage image(canvas.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.drawPixmap(-canvas.topLeft(), form->grab());
    for (QWidget* w : menus)
        painter.drawPixmap(w->geometry().topLeft() - origin - canvas.topLeft(), w->grab());
    painter.end();
    return image.save(file, "PNG");
}

int Refuse(const QString& text)
{
    std::fprintf(stderr, "orthova-demo: %s\n", qPrintable(text));
    return 2;
}

void OpenMenu(QWidget* form)
{
    auto* overlay = form->findChild<QFrame*>("fr_spell");
    auto* menu = overlay->findChild<QMenu*>("Menu");
    auto* arrow = overlay->findChild<QToolButton*>("ResolveListShower");
    const QPoint at = arrow->mapToGlobal(QPoint(arrow->width(), arrow->height()));
    menu->popup(at - QPoint(menu->sizeHint().width(), 0));
    if (!menu->actions().isEmpty())
        menu->setActiveAction(menu->actions().first());
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption seconds("demo-seconds", "Quit after N seconds, printing the findings.", "N");
    QCommandLineOption shot("screenshot", "Save the window with the menu open to FILE (PNG).", "FILE");
    QCommandLineOption library("library", "Path of the Orthova library.", "PATH",
                               QCoreApplication::applicationDirPath() + "/libOrthova.so");
    parser.addOptions({seconds, shot, library});
    parser.process(app);
    // Checked before the window opens: a wrong value would otherwise only
    // show as a demo that never ends or a picture that is not there.
    if (parser.isSet(seconds)) {
        bool ok = false;
        const double value = parser.value(seconds).toDouble(&ok);
        if (!ok || !(value >= 0 && value <= 86400))
            return Refuse(QStringLiteral("--demo-seconds must be a number of seconds from 0 to 86400, not \"%1\"")
                              .arg(parser.value(seconds)));
    }
    if (parser.isSet(shot)) {
        const QDir folder = QFileInfo(parser.value(shot)).absoluteDir();
        if (!folder.exists())
            return Refuse(QStringLiteral("cannot save the screenshot to \"%1\": the folder \"%2\" does not exist")
                              .arg(parser.value(shot), folder.path()));
    }

    QLibrary lib(parser.value(library));
    OrthovaLibrary orthova;
    if (lib.load()) {
        orthova.create = reinterpret_cast<Orthova_Create_t>(lib.resolve("Orthova_Create"));
        orthova.loaded = reinterpret_cast<Orthova_Loaded_t>(lib.resolve("Orthova_Loaded"));
        orthova.stopAll = reinterpret_cast<Orthova_StopAll_t>(lib.resolve("Orthova_StopAll"));
    }
    if (!orthova.create || !orthova.stopAll) {
        std::fprintf(stderr, "orthova-demo: cannot load %s: %s\n", qPrintable(lib.fileName()),
                     qPrintable(lib.errorString()));
        return 1;
    }

    QWidget* form = BuildForm();
    orthova.create(form, "edTitle, edSubject, memoText, memoNotes", 1);
    form->show(); // the component starts on the form's first show

    int waited = 0;
    if (parser.isSet(shot)) {
        auto* poll = new QTimer(&app);
        QObject::connect(poll, &QTimer::timeout, [&, poll] {
            waited += 50;
            if (InMistakesState(form) || waited > 20000) {
                poll->stop();
                if (InMistakesState(form))
                    OpenMenu(form);
                QTimer::singleShot(400, [&] {
                    if (!SaveScreenshot(form, parser.value(shot))) {
                        std::fprintf(stderr, "orthova-demo: cannot save the screenshot to \"%s\"\n",
                                     qPrintable(parser.value(shot)));
                        app.exit(1);
                        return;
                    }
                    std::printf("screenshot: %s\n", qPrintable(parser.value(shot)));
                    PrintFindings(form);
                    app.quit();
                });
            }
        });
        poll->start(50);
    } else if (parser.isSet(seconds)) {
        QTimer::singleShot(int(parser.value(seconds).toDouble() * 1000), [&] {
            PrintFindings(form);
            app.quit(); // closes the windows, so the findings come first
        });
    }
    QObject::connect(&app, &QApplication::lastWindowClosed, &app, &QApplication::quit);

    const int rc = app.exec();
    orthova.stopAll();
    delete form;
    return rc;
}
