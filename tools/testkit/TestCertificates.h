#pragma once
// Certificates for SSL tests, made by the openssl command in a folder:
// - ca.pem (and ca.key): a test CA;
// - server.pem: the server's certificate for CN 127.0.0.1 and its key,
//   encrypted with serverKeyPassword, in one file (as omniORB reads them);
// - for each user U: U.crt (CN U) and U.key, encrypted with userKeyPassword.
// omniORB 4.2 reads only password-protected keys. Valid for two days.

#include <QString>
#include <QStringList>

// Throws std::runtime_error naming the openssl call that failed.
void MakeTestCertificates(const QString& folder, const QStringList& users, const QString& serverKeyPassword,
                          const QString& userKeyPassword);
