#pragma once
// Debian's squid for a test: a forward proxy on a free loopback port that
// requires Basic authentication, with its own configuration, pid, log and
// password files. As root it works as the "proxy" user (squid refuses root).

#include "tools/testkit/LoopbackDaemon.h"

struct SquidOptions {
    QString user = QStringLiteral("agent");
    QString password = QStringLiteral("s3cret");
    // squid.conf lines placed before the access rules ("acl ...", "http_access deny ...").
    QString rules;
};

class SquidProxy : public LoopbackDaemon {
public:
    // Throws std::runtime_error with squid's output when it does not start.
    explicit SquidProxy(const SquidOptions& AOptions = {});
    // Stops squid and removes the shared memory segments it leaves.
    ~SquidProxy();

    // "http://<user>:<password>@127.0.0.1:<port>", as an environment variable names it.
    QString ProxyUrl(bool AWithCredentials = true) const;
    // The lines of access.log so far: one per request ("... TCP_MISS/200 ...
    // GET http://127.0.0.1:8080/ok agent ...", "... CONNECT localhost:8443 ...").
    QStringList AccessLog() const;

private:
    SquidOptions FOptions;
    // Names squid's shared memory segments ("/dev/shm/<name>-*.shm"), which
    // would otherwise be shared by every squid of the machine.
    QString FServiceName;
};
