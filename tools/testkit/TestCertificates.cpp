/*
 * Drives the openssl command inside a folder to make a self-signed CA, then a server certificate
 * and one for each user, each with a password-protected key. It then joins the server certificate
 * and key into server.pem. The first openssl call that fails throws with its arguments and stderr.
 */
#include "tools/testkit/TestCertificates.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <stdexcept>

namespace {
void OpenSsl(const QString& folder, const QStringList& arguments)
{
    QProcess p;
    p.setWorkingDirectory(folder);
    p.start(QStringLiteral("openssl"), arguments);
    // Waits up to 60 s. A timeout, a crash or a non-zero exit code all throw.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw std::runtime_error("openssl " + arguments.join(QLatin1Char(' ')).toStdString() +
                                 " failed: " + p.readAllStandardError().toStdString());
}

// A key (encrypted with password) and a certificate for the subject, signed by the CA.
void Signed(const QString& folder, const QString& name, const QString& subject, const QString& password)
{
    // First makes a request with a new encrypted key, then has the CA sign it for two days.
    // -CAcreateserial creates the serial file on first use and reuses it afterwards.
    OpenSsl(folder, {"req", "-newkey", "rsa:2048", "-passout", "pass:" + password, "-keyout", name + ".key", "-out",
                     name + ".csr", "-subj", subject});
    OpenSsl(folder, {"x509", "-req", "-in", name + ".csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
                     "-out", name + ".crt", "-days", "2"});
}

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return f.readAll();
}
} // namespace

void MakeTestCertificates(const QString& folder, const QStringList& users, const QString& serverKeyPassword,
                          const QString& userKeyPassword)
{
    if (!QDir().mkpath(folder))
        throw std::runtime_error("cannot create " + folder.toStdString());
    // -nodes leaves the CA key unencrypted, so Signed can use it without a password.
    OpenSsl(folder, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem", "-days",
                     "2", "-subj", "/CN=Test CA"});
    Signed(folder, QStringLiteral("server"), QStringLiteral("/CN=127.0.0.1"), serverKeyPassword);
    for (const QString& user : users)
        Signed(folder, user, QStringLiteral("/CN=") + user, userKeyPassword);
    const QDir dir(folder);
    QFile pem(dir.filePath(QStringLiteral("server.pem")));
    // Writes the certificate first, then a newline, then the encrypted key.
    if (!pem.open(QIODevice::WriteOnly) || pem.write(ReadAll(dir.filePath(QStringLiteral("server.crt"))) + "\n" +
                                                     ReadAll(dir.filePath(QStringLiteral("server.key")))) < 0)
        throw std::runtime_error("cannot write " + pem.fileName().toStdString());
}
