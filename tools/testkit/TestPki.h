#pragma once
// Certificates for TLS tests, made at test time with the openssl program:
// a private CA and a server certificate it issued.

#include <QString>
#include <QStringList>

struct TestPki {
    QString caFile;   // the CA's certificate (PEM)
    QString certFile; // the server's certificate (PEM), issued by the CA
    QString keyFile;  // the server's private key (PEM, not encrypted)
};

// Makes a CA named ACAName and a server certificate for the DNS names given
// in AFolder (created when missing). Throws std::runtime_error on failure.
TestPki MakeTestPki(const QString& AFolder, const QString& ACAName = QStringLiteral("Loopback Test CA"),
                    const QStringList& ADnsNames = {QStringLiteral("localhost")});

// A folder that SSL_CERT_DIR can name, holding ACAFile under its hash name.
QString MakeHashedCertFolder(const QString& ACAFile, const QString& AFolder);
