#pragma once
// Debian's nginx for a test: one server on a free loopback port, plain HTTP
// or HTTPS, with the locations the test writes (redirects, proxy_pass to a
// test server on loopback, ...).

#include "tools/testkit/LoopbackDaemon.h"

struct NginxOptions {
    QString certFile; // with keyFile: serve HTTPS with this certificate
    QString keyFile;
    // The body of the server block: directives and location blocks.
    QString server;
};

class NginxServer : public LoopbackDaemon {
public:
    // Throws std::runtime_error with nginx's output when it does not start.
    explicit NginxServer(const NginxOptions& AOptions);

    bool Tls() const { return FTls; }
    // "<scheme>://<host>:<port><path>"
    QString Url(const QString& APath, const QString& AHost = QStringLiteral("localhost")) const;

private:
    bool FTls = false;
};
