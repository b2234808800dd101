/*
 * Runs the openssl program found on PATH to make an EC CA and a server certificate it signs with
 * DNS subjectAltName entries. It also copies a CA certificate into a folder under its subject-hash
 * name. Each step of MakeTestPki uses files that the previous step wrote, so their order matters.
 */
#include "tools/testkit/TestPki.h"
#include "tools/testkit/ChildProcess.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <stdexcept>

namespace {

QString OpenSslProgram()
{
    // Looked up on every call. An empty result means openssl is not on PATH and becomes an
    // exception.
    const QString program = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (program.isEmpty())
        throw std::runtime_error("openssl is not installed (scripts/setup.sh installs it)");
    return program;
}

QByteArray OpenSsl(const QStringList& AArguments)
{
    return testkit::RunProgram(QStringList{OpenSslProgram()} + AArguments);
}

} // namespace

TestPki MakeTestPki(const QString& AFolder, const QString& ACAName, const QStringList& ADnsNames)
{
    if (!QDir().mkpath(AFolder))
        throw std::runtime_error("cannot create " + AFolder.toStdString());
    const QDir dir(AFolder);
    TestPki pki{dir.filePath(QStringLiteral("ca.pem")), dir.filePath(QStringLiteral("server.pem")),
                dir.filePath(QStringLiteral("server.key"))};
    const QString caKey = dir.filePath(QStringLiteral("ca.key"));
    const QString request = dir.filePath(QStringLiteral("server.csr"));
    const QString extensions = dir.filePath(QStringLiteral("server.ext"));
    // Shared key options: a new P-256 key, left unencrypted by -nodes.
    const QStringList ec{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                         QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};

    // Makes a self-signed CA valid for two days, with CA:TRUE and key-signing usage marked
    // critical so it can act as an issuer.
    OpenSsl(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ec +
            QStringList{QStringLiteral("-keyout"), caKey, QStringLiteral("-out"), pki.caFile, QStringLiteral("-days"),
                        QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=") + ACAName,
                        QStringLiteral("-addext"), QStringLiteral("basicConstraints=critical,CA:TRUE"),
                        QStringLiteral("-addext"), QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")});
    // The CN is the first DNS name. value(0) gives an empty name when the list is empty.
    OpenSsl(QStringList{QStringLiteral("req")} + ec +
            QStringList{QStringLiteral("-keyout"), pki.keyFile, QStringLiteral("-out"), request,
                        QStringLiteral("-subj"), QStringLiteral("/CN=") + ADnsNames.value(0)});
    // For example, {"localhost", "a.test"} gives "subjectAltName=DNS:localhost,DNS:a.test".
    QStringList names;
    for (const QString& name : ADnsNames)
        names << QStringLiteral("DNS:") + name;
    QFile ext(extensions);
    if (!ext.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write " + extensions.toStdString());
    ext.write(("subjectAltName=" + names.join(u',') + "\nbasicConstraints=CA:FALSE\n").toUtf8());
    ext.close();
    // The CA signs the request and adds the SAN and CA:FALSE lines from the extension file.
    OpenSsl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), request, QStringLiteral("-CA"),
             pki.caFile, QStringLiteral("-CAkey"), caKey, QStringLiteral("-CAcreateserial"), QStringLiteral("-out"),
             pki.certFile, QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-extfile"), extensions});
    return pki;
}

QString MakeHashedCertFolder(const QString& ACAFile, const QString& AFolder)
{
    if (!QDir().mkpath(AFolder))
        throw std::runtime_error("cannot create " + AFolder.toStdString());
    // x509 -hash prints the subject hash. Hash h gives the file name h.0, the form OpenSSL looks
    // up in a hashed certificate directory.
    const QByteArray hash = OpenSsl({QStringLiteral("x509"), QStringLiteral("-hash"), QStringLiteral("-noout"),
                                     QStringLiteral("-in"), ACAFile})
                                .trimmed();
    const QString target = QDir(AFolder).filePath(QString::fromLatin1(hash) + QStringLiteral(".0"));
    // QFile::copy does not overwrite, so any earlier file is removed first.
    QFile::remove(target);
    if (hash.isEmpty() || !QFile::copy(ACAFile, target))
        throw std::runtime_error("cannot write " + target.toStdString());
    return AFolder;
}
