// The demo host refuses values it cannot use, with a message naming them,
// instead of running forever or ending without the picture asked for.

#include "spellcheck/tests/support/SpellTestSupport.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace {

// Holds the exit code (-1 when the process did not exit normally), all of stdout, and stderr split
// into non-empty lines.
struct Outcome {
    int Code;
    QString Out;
    QStringList ErrLines;
};

Outcome RunDemo(const QStringList& AArguments)
{
    QProcess p;
    p.start(orthova::test::BinDir() + QStringLiteral("/orthova-demo"), AArguments);
    // The 120000 ms bound keeps a demo that never ends from hanging the test. Being EXPECT, it
    // still lets the outcome be returned and compared.
    EXPECT_TRUE(p.waitForFinished(120000));
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)};
}

} // namespace

TEST(DemoCommandLine, RefusesWhatItCannotDo)
{
    struct Case {
        QStringList arguments;
        const char* message;
    };
    // Each value is refused before the library loads or a window opens. That means exit code 2
    // from Refuse, empty stdout and exactly one stderr line. "-1" fails the range check, and
    // "soon" fails the number parse.
    const Case cases[] = {
        {{QStringLiteral("--demo-seconds"), QStringLiteral("-1")},
         "orthova-demo: --demo-seconds must be a number of seconds from 0 to 86400, not \"-1\""},
        {{QStringLiteral("--demo-seconds"), QStringLiteral("soon")},
         "orthova-demo: --demo-seconds must be a number of seconds from 0 to 86400, not \"soon\""},
        {{QStringLiteral("--screenshot"), QStringLiteral("/nonexistent-folder/demo.png")},
         "orthova-demo: cannot save the screenshot to \"/nonexistent-folder/demo.png\": "
         "the folder \"/nonexistent-folder\" does not exist"},
    };
    for (const Case& c : cases) {
        const Outcome o = RunDemo(c.arguments);
        EXPECT_EQ(o.Code, 2) << c.message;
        EXPECT_EQ(o.Out.toStdString(), "") << c.message;
        EXPECT_EQ(o.ErrLines.join(QLatin1Char('\n')).toStdString(), c.message);
    }
}

TEST(DemoCommandLine, SaysWhenTheScreenshotCannotBeWritten)
{
    // The folder is there, but nobody, not even root, can create a file in it.
    const Outcome o = RunDemo({QStringLiteral("--screenshot"), QStringLiteral("/proc/orthova-demo.png")});
    // Code 1 comes from the save failing after the window has run, since /proc passes the up-front
    // folder check. stdout stays empty because the screenshot line is printed only after a
    // successful save. The check uses contains, so other stderr lines do not fail it.
    EXPECT_EQ(o.Code, 1);
    EXPECT_EQ(o.Out.toStdString(), "");
    EXPECT_TRUE(
        o.ErrLines.contains(QStringLiteral("orthova-demo: cannot save the screenshot to \"/proc/orthova-demo.png\"")))
        << o.ErrLines.join(QLatin1Char('\n')).toStdString();
}
