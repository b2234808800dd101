// The CORBA front end of the application server emulator:
//
//   corba_appserver --http URL [--ssl --ca FILE --key FILE [--key-password P]] [--exit-with-parent] | --help
//
// Activates "SessionProvider", "DataSetProvider" and "TransactEngine" under
// those object keys on 127.0.0.1 (corbaloc:iiop:1.2@127.0.0.1:PORT/<key>) and
// forwards every call to the HTTP emulator at URL. With --ssl the objects are
// reached only over SSL (corbaloc:ssliop:...), and clients must show a
// certificate signed by the CA. Prints "PORT <n>" when ready; SIGTERM stops it.

#include "tools/corba_appserver/Servants.h"

#include <omniORB4/CORBA.h>
#include <omniORB4/sslContext.h>

#include <QCoreApplication>
#include <QString>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <pthread.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// SIGTERM and SIGINT are taken by a thread of their own (blocked everywhere
// else), which stops the ORB outside any signal handler.
void WatchStopSignals(CORBA::ORB_ptr AOrb)
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    std::thread([set, orb = CORBA::ORB::_duplicate(AOrb)] {
        int signal = 0;
        sigwait(&set, &signal);
        // Calls still waiting (on a stalled emulator) are abandoned, as the
        // HTTP emulator abandons its stalled replies: the ORB's shutdown
        // would wait for them.
        if (CallsInProgress() > 0) {
            std::fflush(nullptr);
            _exit(0);
        }
        orb->shutdown(false);
    }).detach();
}

int FreePort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    close(fd);
    return port;
}

const char kUsage[] =
    "usage: corba_appserver --http URL [--ssl --ca FILE --key FILE [--key-password P]] [--exit-with-parent]\n"
    "  --http URL          the HTTP emulator that every call is forwarded to (required)\n"
    "  --ssl               listen over SSL only; clients show a certificate signed by the CA\n"
    "  --ca FILE           PEM file of the certificate authorities (with --ssl)\n"
    "  --key FILE          the server's certificate and encrypted key in one PEM file (with --ssl)\n"
    "  --key-password P    the key's password\n"
    "  --exit-with-parent  stop when the starting process ends\n"
    "Prints \"PORT <n>\" when it listens on 127.0.0.1; SIGTERM or SIGINT stops it.\n";

int Usage(const std::string& AText)
{
    std::fprintf(stderr, "corba_appserver: %s\n", AText.c_str());
    return 2;
}

// The SSL transport reads its files at start and only says INITIALIZE when
// it cannot: name the file first.
bool Readable(const char* AWhat, const std::string& AFile)
{
    std::FILE* f = std::fopen(AFile.c_str(), "rb");
    if (!f) {
        std::fprintf(stderr, "corba_appserver: cannot read the %s file \"%s\": %s\n", AWhat, AFile.c_str(),
                     std::strerror(errno));
        return false;
    }
    std::fclose(f);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QString url;
    bool ssl = false;
    std::string ca, key, password;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : std::string(); };
        if (a == "--http")
            url = QString::fromLocal8Bit(next().c_str());
        else if (a == "--ssl")
            ssl = true;
        else if (a == "--ca")
            ca = next();
        else if (a == "--key")
            key = next();
        else if (a == "--key-password")
            password = next();
        else if (a == "--exit-with-parent")
            prctl(PR_SET_PDEATHSIG, SIGTERM);
        else if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else
            return Usage("unknown option \"" + a + "\" (--help lists the options)");
    }
    if (url.isEmpty())
        return Usage("--http URL is required");
    if (ssl && (ca.empty() || key.empty()))
        return Usage("--ssl needs --ca and --key");
    if (ssl && (!Readable("CA", ca) || !Readable("key", key)))
        return 1;

    if (ssl) {
        sslContext::certificate_authority_file = ca.c_str();
        sslContext::key_file = key.c_str();
        sslContext::key_file_password = password.empty() ? nullptr : password.c_str();
        sslContext::verify_mode = SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT;
    }
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    const int port = FreePort();
    if (port == 0)
        return Usage("no free port");
    const std::string endpoint = (ssl ? "giop:ssl:127.0.0.1:" : "giop:tcp:127.0.0.1:") + std::to_string(port);
    // Quiet by default (the SSL transport warns on every start without SSL);
    // ORBtraceLevel in the environment still turns tracing on.
    const char* trace = qEnvironmentVariableIsSet("ORBtraceLevel") ? nullptr : "0";
    const char* options[][2] = {
        {"endPoint", endpoint.c_str()}, {trace ? "traceLevel" : nullptr, trace}, {nullptr, nullptr}};
    try {
        int no_args = 0;
        CORBA::ORB_var orb = CORBA::ORB_init(no_args, nullptr, "omniORB4", options);
        CORBA::Object_var o = orb->resolve_initial_references("omniINSPOA");
        PortableServer::POA_var poa = PortableServer::POA::_narrow(o);
        TForwarder forwarder(url);
        TSessionProviderServant session(forwarder);
        TDataSetProviderServant dataSet(forwarder);
        TTransactEngineServant engine(forwarder);
        PortableServer::ObjectId_var id = PortableServer::string_to_ObjectId("SessionProvider");
        poa->activate_object_with_id(id, &session);
        id = PortableServer::string_to_ObjectId("DataSetProvider");
        poa->activate_object_with_id(id, &dataSet);
        id = PortableServer::string_to_ObjectId("TransactEngine");
        poa->activate_object_with_id(id, &engine);
        PortableServer::POAManager_var manager = poa->the_POAManager();
        manager->activate();

        WatchStopSignals(orb);
        std::printf("PORT %d\n", port);
        std::fflush(stdout);
        orb->run();
        orb->destroy();
    } catch (const CORBA::Exception& e) {
        if (ssl)
            std::fprintf(stderr,
                         "corba_appserver: cannot start with the CA file \"%s\" and the key file \"%s\" (CORBA %s); "
                         "they must be PEM files and the key password must fit the key\n",
                         ca.c_str(), key.c_str(), e._name());
        else
            std::fprintf(stderr, "corba_appserver: CORBA %s\n", e._name());
        return 1;
    }
    return 0;
}
