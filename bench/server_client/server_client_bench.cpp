// Benchmarks of the server client, each against a reference in the same run:
//  1. 1000 synchronous small tasks (ExecSync) against the emulator, and a
//     minimal Python client sending the same requests over one keep-alive
//     connection;
//  2. decoding a 100 000-row fetch reply, and parsing the same rows into a
//     pugixml tree.

#include "common/XmlText.h"
#include "server_client/Fetch.h"
#include "server_client/NServer.h"
#include "server_client/NServerTask.h"
#include "server_client/HttpConnection.h"
#include "tools/testkit/AppServerProcess.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <pugixml.hpp>

namespace {

using Clock = std::chrono::steady_clock;

// Returns the seconds elapsed since start.
double Seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Best of several runs of AProc.
template <typename Proc>
double Best(int ARuns, Proc AProc)
{
    double best = 1e100;
    for (int i = 0; i < ARuns; ++i) {
        const auto start = Clock::now();
        AProc();
        best = std::min(best, Seconds(start));
    }
    return best;
}

// Builds a one-parameter echo task on the session without executing it.
INServerTaskPtr SmallTask(TNServer& AServer)
{
    INServerTaskPtr task = GetNServerTaskIntf(&AServer, 1, QStringLiteral("TEST"), QStringLiteral("echo"));
    task->SetTaskParam(QStringLiteral("DATA"), QStringLiteral("ping"));
    return task;
}

// Starts the emulator, opens a session, and times ACount ExecSync calls. It then runs the Python
// client with the same request text and session ID. Returns 1 if the task file cannot be written
// or the Python client fails.
int BenchTasks(int ACount)
{
    AppServerProcess appServer;
    TNServer server;
    THttpConnectionSettings settings;
    settings.URL = appServer.Url();
    server.Init(std::make_shared<TfxHTTPConnection>(settings));
    server.OpenNoBody();

    // Warm-up, and the exact request text for the reference client.
    INServerTaskPtr probe = SmallTask(server);
    // This first ExecSync runs outside the timing as a warm-up, and the task's GetXML supplies the
    // request text written to the file.
    probe->ExecSync();
    QTemporaryDir dir;
    const QString taskFile = dir.filePath(QStringLiteral("task.xml"));
    QFile file(taskFile);
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    file.write(probe->GetXML().toUtf8());
    file.close();

    double ours = 1e100, python = 1e100;
    for (int round = 0; round < 1; ++round) {
        const auto start = Clock::now();
        for (int i = 0; i < ACount; ++i)
            SmallTask(server)->ExecSync();
        ours = std::min(ours, Seconds(start));

        QProcess py;
        // The Python client gets the URL, this session's ID, the request file and the count. Its
        // stdout is read below as its own time in seconds.
        py.start(AppServerProcess::Python(), {QStringLiteral(OST_BENCH_PYTHON_CLIENT), appServer.Url(),
                                              QString::number(server.SessionID()), taskFile, QString::number(ACount)});
        // 600000 ms is a ten-minute limit on the child.
        if (!py.waitForFinished(600000) || py.exitCode() != 0) {
            std::fprintf(stderr, "python client failed: %s\n", py.readAllStandardError().constData());
            return 1;
        }
        python = std::min(python, py.readAllStandardOutput().trimmed().toDouble());
    }
    // The session is closed only after the Python client has finished, because that client sends
    // requests under the same session ID.
    server.Close(true);
    std::printf("tasks: %d synchronous ExecSync calls: %.3f s (%.1f us each); Python keep-alive client: %.3f s; "
                "ratio ours/python = %.2f (target <= 1.3)\n",
                ACount, ours, ours / ACount * 1e6, python, ours / python);
    return 0;
}

// Builds the same rows twice: as semicolon-separated lines in one RESULT CDATA of a fetch reply,
// and as ROW elements with attributes F0 to F4 for pugixml. Returns 1 if the decoded check fails.
int BenchFetch(int ARows)
{
    const int fields = 5;
    QString rows;
    QByteArray xmlRows = "<DATASETFETCH>";
    for (int r = 0; r < ARows; ++r) {
        const QString values[fields] = {QString::number(r), QStringLiteral("Товар №%1").arg(r),
                                        QStringLiteral("%1.25").arg(r % 1000),
                                        QStringLiteral("2024-01-%1").arg(r % 28 + 10), QStringLiteral("a\\;b")};
        xmlRows += "<ROW";
        for (int f = 0; f < fields; ++f) {
            rows += values[f];
            // A semicolon goes between fields and a newline after the fifth, so every row ends in
            // \n.
            rows += QLatin1Char(f + 1 < fields ? ';' : '\n');
            xmlRows += " F" + QByteArray::number(f) + "=\"" + values[f].toUtf8() + "\"";
        }
        xmlRows += "/>";
    }
    xmlRows += "</DATASETFETCH>";
    const QString reply = QStringLiteral("<DATASETFETCH providerName=\"Goods\" recordCount=\"%1\" fieldCount=\"%2\" "
                                         "rowCount=\"%1\" headerCount=\"0\" deletedCount=\"0\" dataVersion=\"7\" "
                                         "finished=\"1\"><RESULT><![CDATA[%3]]></RESULT></DATASETFETCH>")
                              .arg(ARows)
                              .arg(fields)
                              .arg(rows);
    const QByteArray replyUtf8 = reply.toUtf8();

    int checked = 0;
    const double decode = Best(5, [&] {
        const QString quote = QStringLiteral("\"");
        // The row and field counts are read back from the reply's header attributes, and the
        // matrix is sized from them as fieldCount by rowCount.
        const int rowCount = ExtractIntVal(reply, QStringLiteral("rowCount=\""), quote);
        const int fieldCount = ExtractIntVal(reply, QStringLiteral("fieldCount=\""), quote);
        TNStringMatrix m(fieldCount, rowCount);
        QStringView section;
        // FetchSection points `section` at the RESULT text; DecodeFetchRows then fills m from that
        // part of `reply`.
        FetchSection(reply, QStringLiteral("RESULT"), section);
        DecodeFetchRows(reply, section, m);
        // At(4, rowCount - 1) is the fifth field of the last row. Each round overwrites `checked`,
        // so the last round decides the result.
        checked = m.At(4, rowCount - 1) == QLatin1String("a;b");
    });
    size_t nodes = 0;
    const double pugiRows = Best(5, [&] {
        pugi::xml_document doc;
        doc.load_buffer(xmlRows.constData(), size_t(xmlRows.size()));
        // Counts the root element's children, which equals ARows when the parse succeeds.
        nodes = size_t(std::distance(doc.document_element().begin(), doc.document_element().end()));
    });
    // A parse of the reply text itself, where all rows sit in one CDATA node.
    const double pugiSame = Best(5, [&] {
        pugi::xml_document doc;
        doc.load_buffer(replyUtf8.constData(), size_t(replyUtf8.size()));
    });
    std::printf("fetch: %d rows x %d fields (%.1f MB) decoded into the matrix: %.1f ms%s; pugixml tree of the same "
                "rows as elements (%.1f MB, %zu nodes): %.1f ms; ratio pugixml/ours = %.2f (target >= 3)\n",
                ARows, fields, replyUtf8.size() / 1e6, decode * 1e3, checked ? "" : " (CHECK FAILED)",
                xmlRows.size() / 1e6, nodes, pugiRows * 1e3, pugiRows / decode);
    std::printf("fetch: for reference, pugixml parse of the reply text itself (one CDATA node, no row split): "
                "%.1f ms\n",
                pugiSame * 1e3);
    return checked ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // "fetch" or "tasks" runs one part only.
    const QString only = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    int rc = 0;
    if (only.isEmpty() || only == QLatin1String("fetch"))
        rc |= BenchFetch(100000);
    if (only.isEmpty() || only == QLatin1String("tasks"))
        rc |= BenchTasks(1000);
    return rc;
}
