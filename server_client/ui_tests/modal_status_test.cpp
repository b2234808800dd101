// A background job with a modal status window, with the real windows: the
// window's modal loop runs while the job polls, and the redo that the user
// asks for in the error list keeps the window, its progress and "Отмена".

#include "common/XmlNodes.h"
#include "server_client/NServerTask.h"
#include "server_client/tests/support/EmulatorFixture.h"
#include "server_client/tests/support/QtTestApp.h"
#include "ui/ElidedLabel.h"
#include "ui/NErrorDlg.h"
#include "ui/QtUserInterface.h"
#include "ui/StatusForm.h"

#include <QApplication>
#include <QJsonArray>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

TStatusForm* StatusWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* form = dynamic_cast<TStatusForm*>(w))
            return form;
    return nullptr;
}

// A batch of three: a run of 300 ms; an echo that fails with an ignorable
// error until the user lets it be ignored; a run of ARedoMs (what the redo
// waits for). Every run answers "job started:" at once.
TXmlNode Batch(int ARedoMs)
{
    TXmlNode batch = NewXMLRoot(QStringLiteral("TASK"));
    batch.SetAttribute(QStringLiteral("timeout"), 0);
    auto add = [&](const char* action, const char* tag) {
        TXmlNode sub = batch.AppendElement(QStringLiteral("TEST"));
        sub.SetAttribute(QStringLiteral("action"), QString::fromLatin1(action));
        sub.SetAttribute(QStringLiteral("tag"), QString::fromLatin1(tag));
        return sub;
    };
    TXmlNode first = add("run", "a");
    first.SetAttribute(QStringLiteral("duration_ms"), 300);
    add("echo", "b").AppendElement(QStringLiteral("DATA")).AppendCData(QStringLiteral("b"));
    TXmlNode last = add("run", "c");
    last.SetAttribute(QStringLiteral("duration_ms"), ARedoMs);
    last.SetAttribute(QStringLiteral("steps"), 4);
    return batch;
}

} // namespace

class ModalStatusTest : public EmulatorFixture {
protected:
    void SetUp() override
    {
        EmulatorFixture::SetUp();
        SetUserInterface(std::make_shared<QtUserInterface>());
        QJsonArray errors;
        errors.append(QJsonObject{{"component", "TEST"},
                                  {"action", "echo"},
                                  {"attrs", QJsonObject{{"tag", "b"}}},
                                  {"message", "Остаток меньше нуля"},
                                  {"code", 40},
                                  {"ignore", QJsonArray{QJsonObject{{"code", "NEG"}, {"param", "42"}}}}});
        StartServer(QJsonObject{{"errors", errors}});
        FServer.Open(QStringLiteral("ivanov"), QStringLiteral("secret"), 0, Date());
    }
};

TEST_F(ModalStatusTest, RedoKeepsTheModalWindow)
{
    struct Case {
        const char* Name;
        bool YesToAll; // the answer in the error list: "Да для всех", else "Да"
        bool Cancel;   // press "Отмена" while the redo runs
    };
    const Case cases[] = {{"Да, the redo ends", false, false}, {"Да для всех, Отмена in the redo", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        QString errorText;
        bool answered = false;
        bool redoWindow = false; // visible, modal, "Отмена" shown, the redo's progress
        QString redoInfo;
        QTimer watch;
        watch.setInterval(5);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (auto* dlg = dynamic_cast<TNErrorDlg*>(QApplication::activeModalWidget())) {
                errorText = dlg->EntryCount() == 1 ? dlg->Entry(0).Msg : QString();
                QTest::mouseClick(c.YesToAll ? dlg->btnYesToAll : dlg->btnYes, Qt::LeftButton);
                answered = true;
                return;
            }
            TStatusForm* form = StatusWindow();
            // The redo holds two subtasks: its bar counts to 2.
            if (!answered || redoWindow || !form || form->Max() != 2)
                return;
            redoWindow = form->isVisible() && form->InModalState() && QApplication::activeModalWidget() == form &&
                         !form->btnCancel->isHidden();
            redoInfo = form->labInfo->text();
            if (c.Cancel)
                QTest::mouseClick(form->btnCancel, Qt::LeftButton);
        });
        watch.start();

        INServerTaskPtr task = GetNServerTaskIntf(&FServer, Batch(c.Cancel ? 3000 : 600));
        INServerErrorPtr error;
        QString data;
        task->Exec(false, NSE_ALL,
                   TNServerTaskResultProc([&](const INServerJobPtr& job, const INServerErrorPtr& e, bool&) {
                       if (!e) {
                           data = job->GetResultData();
                       } else if (e->GetCode() == 9) {
                           // The cancelled redo's error is this caller's to report.
                           error = e;
                           e->SetHandled(true);
                       }
                   }));
        // Without "Отмена" the modal loop lasted until the redo's result.
        if (!c.Cancel) {
            EXPECT_FALSE(data.isEmpty());
        }
        ASSERT_TRUE(ProcessEventsUntil([&] { return !data.isEmpty() || error; }));
        watch.stop();

        EXPECT_EQ(errorText, QStringLiteral("Остаток меньше нуля"));
        EXPECT_TRUE(answered);
        EXPECT_TRUE(redoWindow);
        EXPECT_EQ(redoInfo, QStringLiteral("TEST"));
        EXPECT_EQ(StatusWindow(), nullptr);
        if (c.Cancel) {
            ASSERT_TRUE(error);
            EXPECT_EQ(error->GetMessage(), QStringLiteral("Задание отменено."));
        } else {
            EXPECT_FALSE(error);
            const TXmlNode result = ParseXMLRoot(data);
            EXPECT_EQ(result.ChildCount(), 2);
            // Both subtasks of the redo completed and left the task.
            EXPECT_EQ(task->GetDoc().ChildCount(), 1);
        }
    }
}
