// What escapes a slot's body is logged and shown, never passed on to Qt.
#include "common/CatchAtEdge.h"
#include "common/ENError.h"
#include "common/Log.h"
#include "common/ScriptedUserInterface.h"
#include "common/tests/LogInFolder.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <stdexcept>

TEST(CatchAtEdge, LogsAndShowsWhatEscapesTheBody)
{
    QTemporaryDir data;
    // The fixed clock of LogInFolder is what makes every log line begin "18.06.2020 12:00:00".
    LogInFolder logFolder(data.path());
    auto ui = std::make_shared<ScriptedUserInterface>();
    SetUserInterface(ui);

    struct Case {
        std::function<void()> body;
        QString shown; // the error box's text; empty: no box
        QString className;
    };
    // A normal return and EAbort both show no box and add no log line. Each of the other three
    // cases adds exactly one line.
    const Case cases[] = {
        {[] {}, QString(), QString()},
        {[] { throw ENError(QStringLiteral("Файл занят"), QString()); }, QStringLiteral("Файл занят"), "ENError"},
        {[] { throw std::runtime_error("bad state"); }, QStringLiteral("bad state"), "Exception"},
        {[] { throw 7; }, QStringLiteral("Unknown exception"), "Exception"},
        {[] { throw EAbort(); }, QString(), QString()},
    };
    QStringList logged;
    for (const Case& c : cases) {
        // Cleared for each case, so Shown() only holds what this call produced.
        ui->Clear();
        CatchAtEdge(c.body);
        if (c.shown.isEmpty()) {
            EXPECT_TRUE(ui->Shown().empty());
            continue;
        }
        ASSERT_EQ(ui->Shown().size(), 1u);
        EXPECT_EQ(ui->Shown()[0].Kind, "Exception");
        EXPECT_EQ(ui->Shown()[0].Text, c.shown);
        if (!c.className.isEmpty()) {
            EXPECT_EQ(ui->Shown()[0].Info, c.className);
            logged << "18.06.2020 12:00:00 " + c.className + ": " + c.shown;
        }
    }
    QFile log(LogFileName());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // Lines are split on CR LF and must match the logged cases in order, with nothing else
    // written.
    EXPECT_EQ(QString::fromUtf8(log.readAll()).split("\r\n", Qt::SkipEmptyParts), logged);
    SetUserInterface(nullptr);
}
