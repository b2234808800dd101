// The CORBA emulator's command line: its usage on --help, and a clear message
// naming the value or file for what it cannot use.

#include "common/tests/QtPrinters.h"
#include "tools/testkit/TestEnvironment.h"
#include "tools/testkit/TestFolder.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

// The exit code and both output streams of one run, decoded as UTF-8, so that each test can
// compare them whole.
struct Outcome {
    int Code;
    QString Out;
    QString Err;
};

// Starts the binary from the test kit's binary folder and waits up to 60 seconds. A run that does
// not finish only records a failed expectation; the outcome is still returned from whatever the
// process has produced.
Outcome RunProgram(const QStringList& AArguments)
{
    QProcess p;
    p.start(testkit::BinDir() + QStringLiteral("/corba_appserver"), AArguments);
    EXPECT_TRUE(p.waitForFinished(60000));
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

} // namespace

// The usage is compared word for word, so any change to the program's usage text has to be made
// here as well; --help must exit 0 and write nothing to stderr.
TEST(CorbaAppServerCommandLine, HelpPrintsTheUsage)
{
    const Outcome o = RunProgram({QStringLiteral("--help")});
    EXPECT_EQ(o.Code, 0);
    EXPECT_EQ(o.Err, QString());
    EXPECT_EQ(
        o.Out,
        QStringLiteral(
            "usage: corba_appserver --http URL [--ssl --ca FILE --key FILE [--key-password P]] [--exit-with-parent]\n"
            "  --http URL          the HTTP emulator that every call is forwarded to (required)\n"
            "  --ssl               listen over SSL only; clients show a certificate signed by the CA\n"
            "  --ca FILE           PEM file of the certificate authorities (with --ssl)\n"
            "  --key FILE          the server's certificate and encrypted key in one PEM file (with --ssl)\n"
            "  --key-password P    the key's password\n"
            "  --exit-with-parent  stop when the starting process ends\n"
            "Prints \"PORT <n>\" when it listens on 127.0.0.1; SIGTERM or SIGINT stops it.\n"));
}

// Code 2 marks command-line mistakes and code 1 marks files that cannot be read or used. Stdout
// must stay empty in every case, and stderr must match exactly, including the file name the
// program reports.
TEST(CorbaAppServerCommandLine, NamesWhatItCannotUse)
{
    // garbage.pem exists but holds no PEM data. missing.pem is never created, so reading it fails
    // with "No such file or directory".
    TestFolder dir;
    const QString garbage = dir.filePath(QStringLiteral("garbage.pem"));
    QFile file(garbage);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a certificate\n");
    file.close();
    const QString missing = dir.filePath(QStringLiteral("missing.pem"));
    // Port 1 on the loopback address only gives --http a value, so that the later checks are
    // reached; every expected error concerns the options or the files.
    const QString http = QStringLiteral("http://127.0.0.1:1/");
    struct Case {
        QStringList arguments;
        int code;
        QString err;
    };
    // The cases follow the order of the checks: the unknown option, then the missing --http, then
    // --ssl without both --ca and --key, then reading the CA file, then the key file, and last the
    // start with both. In the last case the same garbage file is both CA and key, so %1 fills both
    // places.
    const Case cases[] = {
        {{QStringLiteral("--bogus")},
         2,
         QStringLiteral("corba_appserver: unknown option \"--bogus\" (--help lists the options)\n")},
        {{}, 2, QStringLiteral("corba_appserver: --http URL is required\n")},
        {{QStringLiteral("--http"), http, QStringLiteral("--ssl"), QStringLiteral("--ca"), garbage},
         2,
         QStringLiteral("corba_appserver: --ssl needs --ca and --key\n")},
        {{QStringLiteral("--http"), http, QStringLiteral("--ssl"), QStringLiteral("--ca"), missing,
          QStringLiteral("--key"), garbage},
         1,
         QStringLiteral("corba_appserver: cannot read the CA file \"%1\": No such file or directory\n").arg(missing)},
        {{QStringLiteral("--http"), http, QStringLiteral("--ssl"), QStringLiteral("--ca"), garbage,
          QStringLiteral("--key"), missing},
         1,
         QStringLiteral("corba_appserver: cannot read the key file \"%1\": No such file or directory\n").arg(missing)},
        {{QStringLiteral("--http"), http, QStringLiteral("--ssl"), QStringLiteral("--ca"), garbage,
          QStringLiteral("--key"), garbage},
         1,
         QStringLiteral(
             "corba_appserver: cannot start with the CA file \"%1\" and the key file \"%1\" (CORBA INITIALIZE); "
             "they must be PEM files and the key password must fit the key\n")
             .arg(garbage)},
    };
    // The joined arguments label a failed code or stdout check, so the failing case can be told
    // apart from the others.
    for (const Case& c : cases) {
        const Outcome o = RunProgram(c.arguments);
        EXPECT_EQ(o.Code, c.code) << c.arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(o.Out, QString()) << c.arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(o.Err, c.err);
    }
}
