// CORBA mode against HTTP mode, in the same run:
//  1. 1000 synchronous small tasks (ExecXML) through a session in each mode.
//     The CORBA emulator forwards every call to the HTTP emulator over
//     loopback, so CORBA mode pays the HTTP request too plus one more hop;
//  2. 1000 bare round trips of each transport: IService::Ping on the session
//     provider proxy (answered by the CORBA emulator itself) against a
//     job_cancel of an unknown job over HTTP (answered at once).

#include "common/ComObjects.h"
#include "common/IniFile.h"
#include "server_client/CorbaIntf.h"
#include "server_client/HttpConnection.h"
#include "server_client/NServer.h"
#include "server_client/NServerTask.h"
#include "tools/testkit/CorbaAppServer.h"

#include <QCoreApplication>
#include <QDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

using Clock = std::chrono::steady_clock;

template <typename Proc>
double Best(int ARuns, Proc AProc)
{
    double best = 1e100;
    for (int i = 0; i < ARuns; ++i) {
        const auto start = Clock::now();
        AProc();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

void RunTasks(TNServer& AServer, int ACount)
{
    for (int i = 0; i < ACount; ++i) {
        INServerTaskPtr task = GetNServerTaskIntf(&AServer, 1, QStringLiteral("TEST"), QStringLiteral("echo"));
        task->SetTaskParam(QStringLiteral("DATA"), QStringLiteral("ping"));
        task->ExecXML();
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int count = 1000;
    try {
        RegisterComLibrary(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("hostbridge.so")));
        CorbaAppServer servers;
        AppServerProcess& http = *servers.Http();

        // Both sessions from configuration, so that they run with the same
        // options (compression of requests on).
        TMemIniFile httpIni;
        httpIni.WriteString(QStringLiteral("SERVER"), QStringLiteral("ServerMode"), QStringLiteral("HTTP"));
        httpIni.WriteString(QStringLiteral("HTTP"), QStringLiteral("URL"), http.Url());
        TNServer httpSession;
        httpSession.Init(&httpIni);
        httpSession.OpenNoBody();

        TMemIniFile ini;
        ini.WriteString(QStringLiteral("SERVER"), QStringLiteral("ServerMode"), QStringLiteral("CORBA"));
        ini.WriteString(QStringLiteral("CORBA"), QStringLiteral("Server"), servers.Address());
        TNServer corbaSession;
        corbaSession.Init(&ini);
        corbaSession.OpenNoBody();

        RunTasks(httpSession, 50); // warm both paths
        RunTasks(corbaSession, 50);
        const double httpTasks = Best(3, [&] { RunTasks(httpSession, count); });
        const double corbaTasks = Best(3, [&] { RunTasks(corbaSession, count); });
        std::printf("tasks: %d synchronous tasks: HTTP mode %.3f s (%.0f us each), CORBA mode %.3f s (%.0f us each); "
                    "CORBA/HTTP time ratio %.2f\n",
                    count, httpTasks, httpTasks * 1e6 / count, corbaTasks, corbaTasks * 1e6 / count,
                    corbaTasks / httpTasks);

        auto corba = std::dynamic_pointer_cast<TCorbaIntf>(corbaSession.Connection());
        ISessionProvider* provider = corba->SessionProvider().Get();
        auto httpConnection = std::dynamic_pointer_cast<TfxHTTPConnection>(httpSession.Connection());
        const double corbaTrips = Best(3, [&] {
            for (int i = 0; i < count; ++i)
                if (provider->Ping() != S_OK)
                    throw std::runtime_error("ping failed");
        });
        const double httpTrips = Best(3, [&] {
            for (int i = 0; i < count; ++i)
                httpConnection->CancelJob(999999);
        });
        std::printf("round trips: %d each: HTTP POST %.3f s (%.0f us each), CORBA call %.3f s (%.0f us each); "
                    "HTTP/CORBA time ratio %.2f (CORBA %.1fx faster)\n",
                    count, httpTrips, httpTrips * 1e6 / count, corbaTrips, corbaTrips * 1e6 / count,
                    httpTrips / corbaTrips, httpTrips / corbaTrips);
        corbaSession.Close(true);
        httpSession.Close(true);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "corba_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
