// The progress window of the real updater on a real X server (Xvfb), as a
// window manager sees it: its title is exactly its caption, with no
// application name appended, and its size is fixed.
#include "client/updater/tests/e2e/support/UpdaterRun.h"

#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// Runs an X tool against the display; its output.
QString XTool(const QString& AProgram, const QString& ADisplay, QStringList AArguments)
{
    QProcess p;
    p.start(AProgram, QStringList{"-display", ADisplay} + AArguments);
    if (!p.waitForFinished(10000))
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

TEST(ProgressWindowTest, TitleIsItsCaptionAndSizeIsFixed)
{
    QProcess xvfb;
    xvfb.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
    ASSERT_TRUE(xvfb.waitForStarted());
    for (int i = 0; i < 500 && !xvfb.canReadLine(); ++i)
        xvfb.waitForReadyRead(20);
    const QString display = ":" + QString::fromLatin1(xvfb.readLine()).trimmed();
    ASSERT_NE(display, ":");

    UpdaterRun run;
    run.StartServer();
    run.MakeInstallation();
    // The window shows while the updater waits for the requesting process.
    QProcess root;
    root.start("sleep", {"60"});
    ASSERT_TRUE(root.waitForStarted());
    QProcessEnvironment env = run.Environment();
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("DISPLAY", display);
    QProcess updater;
    updater.setProcessEnvironment(env);
    updater.setProcessChannelMode(QProcess::ForwardedChannels);
    updater.start(run.Inst() + "/updater", {"/UPDATEMODE", "/ROOTPROCESS:" + QString::number(root.processId())});
    ASSERT_TRUE(updater.waitForStarted());

    // The top-level window that carries the caption, as the X server lists it.
    const QRegularExpression line(R"re(^\s*(0x[0-9a-f]+) "(Обновление файлов программы[^"]*)")re");
    QString id, listed;
    for (int i = 0; i < 1000 && id.isEmpty(); ++i) {
        for (const QString& l : XTool("xwininfo", display, {"-root", "-tree"}).split('\n')) {
            const auto m = line.match(l);
            if (m.hasMatch()) {
                id = m.captured(1);
                listed = m.captured(2);
            }
        }
        if (id.isEmpty())
            QThread::msleep(20);
    }
    ASSERT_FALSE(id.isEmpty()) << run.Log().toStdString();
    EXPECT_EQ(listed, "Обновление файлов программы");
    EXPECT_EQ(XTool("xprop", display, {"-id", id, "_NET_WM_NAME"}).trimmed(),
              "_NET_WM_NAME(UTF8_STRING) = \"Обновление файлов программы\"");
    // The window manager is told: minimum size = maximum size.
    const QString hints = XTool("xprop", display, {"-id", id, "WM_NORMAL_HINTS"});
    const QRegularExpression minSize(R"(program specified minimum size: (\d+) by (\d+))");
    const QRegularExpression maxSize(R"(program specified maximum size: (\d+) by (\d+))");
    const auto min = minSize.match(hints);
    const auto max = maxSize.match(hints);
    ASSERT_TRUE(min.hasMatch() && max.hasMatch()) << hints.toStdString();
    EXPECT_EQ(min.captured(0).mid(24), max.captured(0).mid(24)) << hints.toStdString();

    root.kill();
    root.waitForFinished();
    EXPECT_TRUE(updater.waitForFinished(60000));
    EXPECT_EQ(updater.exitCode(), 0);
    xvfb.terminate();
    xvfb.waitForFinished();
}

} // namespace
