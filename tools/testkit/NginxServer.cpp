/*
 * Builds an nginx configuration in the daemon's private folder and starts nginx through the base
 * class's Start. Start supplies the port and may call the lambda again with another one. Url then
 * formats addresses from the TLS flag and that port.
 */
#include "tools/testkit/NginxServer.h"

#include <QFile>
#include <stdexcept>
#include <unistd.h>

// FTls is set in the initializer list before Start runs, so the lambda already sees it. Only
// certFile decides TLS; keyFile is not checked here.
NginxServer::NginxServer(const NginxOptions& AOptions) : FTls(!AOptions.certFile.isEmpty())
{
    Start(QStringLiteral("nginx"), [&](quint16 port) {
        QString conf;
        // These two directives keep nginx a single process in the foreground, which is what the
        // base class expects of the program it starts and stops.
        conf += QStringLiteral("daemon off;\nmaster_process off;\n");
        // As root nginx would hand its work to another user, who cannot read this folder.
        if (geteuid() == 0)
            conf += QStringLiteral("user root root;\n");
        conf += QStringLiteral("pid %1;\nerror_log %2 info;\nevents { worker_connections 128; }\n")
                    .arg(FilePath(QStringLiteral("nginx.pid")), FilePath(QStringLiteral("error.log")));
        conf += QStringLiteral("http {\n  access_log %1;\n  default_type application/octet-stream;\n")
                    .arg(FilePath(QStringLiteral("access.log")));
        // Each temp path points into the private folder, so nginx writes nothing to its built-in
        // folders.
        for (const char* temp : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
            conf += QStringLiteral("  %1_temp_path %2;\n")
                        .arg(QString::fromLatin1(temp), FilePath(QString::fromLatin1(temp)));
        conf += QStringLiteral("  server {\n    listen 127.0.0.1:%1%2;\n    server_name localhost;\n")
                    .arg(port)
                    .arg(FTls ? QStringLiteral(" ssl") : QString());
        if (FTls)
            conf += QStringLiteral("    ssl_certificate %1;\n    ssl_certificate_key %2;\n")
                        .arg(AOptions.certFile, AOptions.keyFile);
        // The test's server body is appended verbatim, then the server and http blocks are closed.
        conf += AOptions.server + QStringLiteral("\n  }\n}\n");

        const QString path = FilePath(QStringLiteral("nginx.conf"));
        QFile file(path);
        // A failed open or a short write throws, and the exception leaves both Start and the
        // constructor.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(conf.toUtf8()) != conf.toUtf8().size())
            throw std::runtime_error("cannot write " + path.toStdString());
        file.close();
        // -p makes the folder nginx's prefix. -e sends errors logged before the configuration is
        // read to the same error.log.
        return QStringList{QStringLiteral("-p"), Folder(),
                           QStringLiteral("-c"), path,
                           QStringLiteral("-e"), FilePath(QStringLiteral("error.log"))};
    });
}

QString NginxServer::Url(const QString& APath, const QString& AHost) const
{
    return QStringLiteral("%1://%2:%3%4")
        .arg(FTls ? QStringLiteral("https") : QStringLiteral("http"), AHost)
        .arg(Port())
        .arg(APath);
}
