// HTTP transport figures against references run in the same process and on
// the same loopback server:
//  - 2000 sequential 1 KiB POSTs through the pooled back end vs the same loop
//    written directly on one libcurl easy handle (target: within 1.3x);
//  - a 200 MiB GetFile vs the curl command line writing the same file (target:
//    within 1.2x), and the peak memory of the process (target: under 64 MiB).
// Usage: bench_http [posts] [MiB]

#include "http/HttpRequest.h"
#include "http/IndyHttpLib.h"
#include "http/WinHttpLib.h"
#include "support/TestServer.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <curl/curl.h>
#include <functional>

namespace {

// Returns the wall-clock seconds of one call of f.
double Seconds(const std::function<void()>& f)
{
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Returns the shortest of `rounds` runs of f; with zero rounds it returns 1e100.
double Best(int rounds, const std::function<void()>& f)
{
    double best = 1e100;
    for (int i = 0; i < rounds; ++i)
        best = std::min(best, Seconds(f));
    return best;
}

// Returns the number that follows `field` in /proc/self/status: for "VmHWM:    51234 kB", mid
// drops the field name, trim and split leave "51234", and the result is 51234. It returns -1 when
// the file cannot be opened or the field is absent.
long StatusKiB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(strlen(field))).trimmed().split(' ').first().toLong();
    return -1;
}

// libcurl write callback: appends the chunk to the QByteArray given as CURLOPT_WRITEDATA. It
// returns size * count because libcurl aborts the transfer on any other return value.
size_t Collect(char* data, size_t size, size_t count, void* user)
{
    static_cast<QByteArray*>(user)->append(data, qsizetype(size * count));
    return size * count;
}

// Ends the process with status 1, so a failed transfer never produces a timing.
void Fail(const char* what)
{
    std::fprintf(stderr, "bench_http: %s\n", what);
    std::exit(1);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Positional arguments override the defaults of 2000 POSTs and 200 MiB.
    const int posts = argc > 1 ? std::atoi(argv[1]) : 2000;
    const qint64 mib = argc > 2 ? std::atoll(argv[2]) : 200;

    TTestServer server(QStringLiteral("recording_server.py"), {QStringLiteral("--quiet")});
    QTemporaryDir dir;
    // The process's high-water mark before any download, as the baseline for the peak-memory line.
    const long baseHwm = StatusKiB("VmHWM:");

    // 1. A large download to a file.
    const QString bigUrl = server.Url(QStringLiteral("/big?size=%1").arg(mib * 1024 * 1024));
    const QString ours = dir.filePath(QStringLiteral("ours.bin"));
    const QString theirs = dir.filePath(QStringLiteral("curl.bin"));
    // This one request object serves both the download rounds and, later, the pooled POST loop.
    IfxHttpRequestPtr pooled = NewHttpRequest(NewIndyHttpLib());
    const double getFile = Best(2, [&] {
        if (!pooled->GetFile(bigUrl, ours))
            Fail("GetFile failed");
    });
    // Taken right after the pooled downloads, before the other back end and curl run.
    const long hwm = StatusKiB("VmHWM:");
    IfxHttpRequestPtr fresh = NewHttpRequest(NewWinHttpLib());
    const double getFileFresh = Best(2, [&] {
        if (!fresh->GetFile(bigUrl, ours))
            Fail("GetFile (fresh handle) failed");
    });
    const double curlCli = Best(2, [&] {
        // QProcess::execute returns curl's exit code; with -f curl exits with a nonzero code on an
        // HTTP error status.
        if (QProcess::execute(QStringLiteral("curl"), {QStringLiteral("-sSf"), QStringLiteral("-o"), theirs, bigUrl}) !=
            0)
            Fail("curl failed");
    });
    // Both files hold the last round's download; equal sizes is the only check made on their
    // content.
    if (QFile(ours).size() != QFile(theirs).size())
        Fail("downloads differ in size");

    // 2. Sequential small POSTs.
    const QByteArray payload(1024, 'p');
    const QString echoUrl = server.Url(QStringLiteral("/echo"));
    IfxHttpResponsePtr response;
    CURL* h = curl_easy_init();
    const QByteArray url = echoUrl.toUtf8();
    QByteArray reply;
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/octet-stream");
    // An empty "Expect:" header removes that header from the request, so libcurl does not wait for
    // a 100 Continue reply before sending the body.
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    // CURLOPT_POSTFIELDS keeps a pointer into payload rather than a copy, so payload must stay
    // alive until the last curl_easy_perform.
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, payload.constData());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, long(payload.size()));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &reply);
    // Rounds alternate so that both loops meet the server in the same state.
    double pooledPosts = 1e100, directPosts = 1e100;
    // Each round runs the pooled loop and then the direct loop; each keeps its own minimum over
    // the three rounds.
    for (int round = 0; round < 3; ++round) {
        pooledPosts = std::min(pooledPosts, Seconds([&] {
                                   for (int i = 0; i < posts; ++i)
                                       if (!pooled->Post(echoUrl, payload, QString(), response))
                                           Fail("POST failed");
                               }));
        directPosts = std::min(directPosts, Seconds([&] {
                                   for (int i = 0; i < posts; ++i) {
                                       // Cleared before each request, so Collect's buffer holds
                                       // one reply and does not grow over the whole loop.
                                       reply.clear();
                                       if (curl_easy_perform(h) != CURLE_OK)
                                           Fail("direct POST failed");
                                   }
                               }));
    }
    // The list is freed only after the last perform, because the handle keeps using the header
    // list set on it.
    curl_slist_free_all(headers);
    curl_easy_cleanup(h);

    std::printf("%d sequential 1 KiB POSTs (best of 3)\n", posts);
    std::printf("  pooled back end      %8.3f s  %8.1f req/s\n", pooledPosts, posts / pooledPosts);
    std::printf("  one libcurl handle   %8.3f s  %8.1f req/s\n", directPosts, posts / directPosts);
    std::printf("  ratio pooled/direct  %8.3f   (target <= 1.3)\n", pooledPosts / directPosts);
    std::printf("%lld MiB GetFile (best of 2)\n", mib);
    std::printf("  pooled back end      %8.3f s  %8.1f MiB/s\n", getFile, mib / getFile);
    std::printf("  fresh-handle back end%8.3f s  %8.1f MiB/s\n", getFileFresh, mib / getFileFresh);
    std::printf("  curl command line    %8.3f s  %8.1f MiB/s\n", curlCli, mib / curlCli);
    std::printf("  ratio pooled/curl    %8.3f   (target <= 1.2)\n", getFile / curlCli);
    std::printf("  ratio fresh/curl     %8.3f\n", getFileFresh / curlCli);
    // VmHWM is in KiB; dividing by 1024 gives MiB.
    std::printf("Peak memory (VmHWM): %.1f MiB before, %.1f MiB after the downloads (target < 64 MiB)\n",
                baseHwm / 1024.0, hwm / 1024.0);
    return 0;
}
