#pragma once
// The process's ORB inside the library: one for every ORB object and proxy.
// It starts with the first proxy call, with the SSL settings made until then.

#include <omniORB4/CORBA.h>

#include <string>

namespace hostbridge {

struct TSSLSettings {
    bool UseSSL = false;
    std::string CAFile;          // D
    std::string CertificateFile; // A
    std::string KeyFile;         // B
    std::string KeyPassword;     // C
};

// Replaces the settings the ORB will start with.
void SetSSLSettings(const TSSLSettings& ASettings);
TSSLSettings SSLSettings();
void SetOrbMode(int32_t AMode);
bool OrbInitialized();
// The running ORB (started on first use); raises CORBA exceptions, or
// std::runtime_error for SSL files that cannot be used.
CORBA::ORB_ptr TheOrb();

} // namespace hostbridge
