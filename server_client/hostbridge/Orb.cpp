#include "server_client/hostbridge/Orb.h"

#include <omniORB4/sslContext.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <memory>
#include <mutex>
#include <stdexcept>

namespace hostbridge {
namespace {

struct TOrbState {
    std::mutex Lock;
    TSSLSettings SSL;
    int32_t Mode = 0;
    CORBA::ORB_var Orb;
    // omniORB 4.2 reads the certificate and its key from one PEM file: with
    // separate files the two are joined in a private temporary file.
    std::unique_ptr<QTemporaryFile> JoinedKey;
    std::string CAFile, KeyFile, KeyPassword; // what sslContext points at
};

TOrbState& State()
{
    static TOrbState state;
    return state;
}

QByteArray ReadPem(const std::string& APath)
{
    QFile f(QString::fromStdString(APath));
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read certificate file " + APath);
    return f.readAll();
}

void PrepareSSL(TOrbState& s)
{
    s.CAFile = s.SSL.CAFile;
    s.KeyPassword = s.SSL.KeyPassword;
    if (s.SSL.CertificateFile.empty() || s.SSL.KeyFile.empty() || s.SSL.CertificateFile == s.SSL.KeyFile) {
        s.KeyFile = s.SSL.KeyFile.empty() ? s.SSL.CertificateFile : s.SSL.KeyFile;
    } else {
        auto joined = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/hostbridge-XXXXXX.pem"));
        if (!joined->open())
            throw std::runtime_error("cannot create a temporary key file");
        joined->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        joined->write(ReadPem(s.SSL.CertificateFile) + "\n" + ReadPem(s.SSL.KeyFile));
        joined->flush();
        s.KeyFile = joined->fileName().toStdString();
        s.JoinedKey = std::move(joined);
    }
    sslContext::certificate_authority_file = s.CAFile.empty() ? nullptr : s.CAFile.c_str();
    sslContext::key_file = s.KeyFile.empty() ? nullptr : s.KeyFile.c_str();
    sslContext::key_file_password = s.KeyPassword.empty() ? nullptr : s.KeyPassword.c_str();
    sslContext::verify_mode = SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT;
}

} // namespace

void SetSSLSettings(const TSSLSettings& ASettings)
{
    std::lock_guard lock(State().Lock);
    State().SSL = ASettings;
}

TSSLSettings SSLSettings()
{
    std::lock_guard lock(State().Lock);
    return State().SSL;
}

void SetOrbMode(int32_t AMode)
{
    std::lock_guard lock(State().Lock);
    State().Mode = AMode;
}

bool OrbInitialized()
{
    std::lock_guard lock(State().Lock);
    return State().Mode != 0;
}

CORBA::ORB_ptr TheOrb()
{
    TOrbState& s = State();
    std::lock_guard lock(s.Lock);
    if (CORBA::is_nil(s.Orb)) {
        if (s.SSL.UseSSL)
            PrepareSSL(s);
        // A client ORB: no endpoints of its own; the proxies set the time
        // limits of their references. They locate an address themselves,
        // within their connect limit, so the ORB's own check before a
        // reference's first call (unlimited by it) is off.
        // Without SSL the SSL transport warns on every start; keep the
        // default log quiet unless ORBtraceLevel asks for more.
        const char* trace = qEnvironmentVariableIsSet("ORBtraceLevel") ? nullptr : "0";
        const char* options[][2] = {{"giopMaxMsgSize", "268435456"},
                                    {"verifyObjectExistsAndType", "0"},
                                    {trace ? "traceLevel" : nullptr, trace},
                                    {nullptr, nullptr}};
        int argc = 0;
        s.Orb = CORBA::ORB_init(argc, nullptr, "omniORB4", options);
    }
    return s.Orb.in();
}

} // namespace hostbridge
