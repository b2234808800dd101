// Renders every window of the ui library to PNG files so they can be looked
// at: ui-screenshots <folder>.
#include "common/UserInterface.h"
#include "ui/Dlg.h"
#include "ui/MsgDlg.h"
#include "ui/NErrorDlg.h"
#include "ui/ProgForm.h"
#include "ui/StatusForm.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTextStream>
#include <cstdio>
#include <memory>

namespace {
// The output folder from the command line, and a count of failed saves that decides the exit code.
QString gFolder;
int gFailures = 0;

// Several passes also handle events posted while earlier passes ran, such as layout and resize.
void Settle()
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

void Save(QWidget* window, const QString& name)
{
    window->show();
    Settle();
    const QString path = QDir(gFolder).filePath(name + QStringLiteral(".png"));
    // grab renders the window and its children; a failed write is counted and the run goes on.
    if (!window->grab().save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        ++gFailures;
        return;
    }
    // Each saved file is reported with its path and the window's size.
    std::printf("%s %dx%d\n", qPrintable(path), window->width(), window->height());
}

// Builds the dialog through its setters and Init without running it modally, so Save can show and
// grab it.
std::unique_ptr<TMsgDlg> MsgDlg(TMsgDlgType type, const QString& msg, const QString& info, TMsgDlgButtons buttons)
{
    auto dlg = std::make_unique<TMsgDlg>();
    dlg->SetDlgType(type);
    dlg->SetDlgMessage(msg);
    dlg->SetInfo(info);
    dlg->SetDlgBtns(buttons);
    dlg->Init();
    return dlg;
}

// An error list in the markup TNErrorDlg::Init takes; the long second message tests wrapping.
const char* const kResponse = R"(<RESULT><ERROR-LIST>
<ERROR flags="0"><MESSAGE>Документ № 15 не проведён: не заполнен получатель платежа.</MESSAGE></ERROR>
<ERROR flags="1"><MESSAGE>Сумма документа № 16 превышает остаток лимита по коду бюджетной классификации 903 0104 0020400 244 225 на 1 250,00 руб. Документ будет сохранён со статусом "Требует согласования".</MESSAGE></ERROR>
<ERROR flags="1"><MESSAGE>Дата документа № 17 меньше рабочей даты.</MESSAGE></ERROR>
</ERROR-LIST></RESULT>)";
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Exits with 2 on wrong usage, 1 if any save failed, and 0 otherwise.
    if (argc < 2) {
        std::fprintf(stderr, "usage: ui-screenshots <folder>\n");
        return 2;
    }
    gFolder = QString::fromLocal8Bit(argv[1]);
    // mkpath creates missing parent folders and succeeds if the folder already exists.
    QDir().mkpath(gFolder);
    // The dialogs use this title, as the tests check for TDlg::MsgBox.
    SetApplicationTitle(QStringLiteral("Обновление клиентской части"));

    {
        auto dlg = MsgDlg(TMsgDlgType::mtWarning, QStringLiteral("Файл не найден"), QString(), mbOK);
        Save(dlg.get(), QStringLiteral("msgdlg_short"));
    }
    {
        // Forty repeated sentences make a message far taller than one screen.
        QString text;
        for (int i = 1; i <= 40; ++i)
            text += QStringLiteral("Строка %1: обновление файлов клиентской части прервано пользователем, "
                                   "изменения будут отменены. ")
                        .arg(i);
        auto dlg = MsgDlg(TMsgDlgType::mtConfirmation, text, QString(), mbYes | mbNo | mbAbort);
        Save(dlg.get(), QStringLiteral("msgdlg_long"));
    }
    {
        const QString details = QStringLiteral(
            "ENError: Сервер вернул ошибку\nКод: 901\nМетод: job_process\nЗадача: CLIENTUPDATE get_file\n"
            "Файл: bin\\Corvane.exe\nСмещение: 300000");
        auto dlg = MsgDlg(TMsgDlgType::mtError, QStringLiteral("Ошибка сервера"), details, 0);
        Save(dlg.get(), QStringLiteral("msgdlg_error_details"));
        // The button toggles the details, so the second picture shows them open.
        dlg->btnInfo->click();
        Save(dlg.get(), QStringLiteral("msgdlg_error_details_open"));
    }
    {
        // The caller owns the returned box, so unique_ptr deletes it at the end of the scope.
        std::unique_ptr<QMessageBox> box(TDlg::CreateMessageDialog(
            QStringLiteral("Прервать обновление?"), TMsgDlgType::mtConfirmation, mbYes | mbNo | mbCancel));
        Save(box.get(), QStringLiteral("tdlg_confirmation"));
    }
    {
        // Lives on the stack; its destructor closes and frees the form at the end of the scope.
        TStatusFormAdapter status(sfCancelButton | sfBackgroundButton);
        status.SetInfo(QStringLiteral("Получение файла bin\\Corvane.exe (3 из 12)"));
        status.SetMax(12);
        status.SetPosition(3);
        Save(status.Form(), QStringLiteral("status_position"));
        // A marquee with an overlong info line, which the elided label cuts short.
        status.SetProgressMode(false);
        status.SetInfo(QStringLiteral("Задание выполняется на сервере. Очень длинное сообщение о ходе выполнения "
                                      "задания, которое не помещается в окне целиком и потому заканчивается "
                                      "многоточием, как бы длинно оно ни было. "
                                      "Получено 1 200 из 35 000 записей, обработано 800, отклонено 12, "
                                      "осталось примерно четыре минуты, и ещё немного текста сверх того."));
        Save(status.Form(), QStringLiteral("status_marquee"));
        // Hidden before the adapter is destroyed.
        status.Hide();
    }
    {
        TProgForm prog;
        prog.ProgressBar->setMaximum(10);
        // Four steps on a maximum of 10 leave the bar partly filled, with the last file name as
        // the text.
        for (int i = 0; i < 4; ++i)
            prog.SetStatus(QStringLiteral("Копирование файла bin\\ostrel_%1.so").arg(i));
        Save(&prog, QStringLiteral("progress"));
    }
    {
        TNErrorDlg dlg;
        dlg.Init(QString::fromUtf8(kResponse), QStringLiteral("Ошибки при проведении"),
                 QStringLiteral("Пакет: 3 документа\nОбработано: 0"), true, true);
        Save(&dlg, QStringLiteral("errorlist_collapsed"));
        // Expands the details, so the second picture shows the expanded form.
        dlg.btnDetails->click();
        Save(&dlg, QStringLiteral("errorlist_expanded"));
    }
    // Any failed save makes the run fail.
    return gFailures ? 1 : 0;
}
