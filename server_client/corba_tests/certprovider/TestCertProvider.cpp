// The certificate provider of the CORBA tests ("TestCerts.Provider"): the
// files of user U are $OST_TEST_CERT_DIR/ca.pem (D), U.crt (A), U.key (B),
// and the key password (C) is $OST_TEST_CERT_PASSWORD. Every call is appended
// to $OST_TEST_CERT_LOG ("<operation> <user>"), so tests see what was asked.

#include "platform/ComLibrary.h"
#include "platform/ComObject.h"
#include "server_client/hostbridge/HostbridgeIntf.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The class identifier registered under the library name below; a class factory is created only
// when asked for this identifier.
constexpr CLSID CLSID_TestCertProvider = MakeGuid("{5E0C7A3B-9D41-4F6E-8B2A-7C1D3E5F9A60}");

std::string Env(const char* AName)
{
    // An unset variable reads as empty, so an unset OST_TEST_CERT_DIR gives paths such as
    // "/ca.pem".
    const char* v = std::getenv(AName);
    return v ? v : "";
}

std::string Narrow(const OLECHAR* AText)
{
    std::string s;
    for (; AText && *AText; ++AText)
        s += *AText < 0x80 ? char(*AText) : '?';
    return s;
}

BSTR Wide(const std::string& AText)
{
    // Each byte widens to one UTF-16 unit, which keeps ASCII text exact.
    std::u16string w(AText.begin(), AText.end());
    return SysAllocStringLen(w.data(), w.size());
}

void Log(const char* AOperation, const std::string& AUser)
{
    const std::string path = Env("OST_TEST_CERT_LOG");
    // Logging is off when OST_TEST_CERT_LOG is unset, and a log file that cannot be opened is
    // skipped without an error.
    if (path.empty())
        return;
    if (FILE* f = std::fopen(path.c_str(), "a")) {
        std::fprintf(f, "%s %s\n", AOperation, AUser.c_str());
        std::fclose(f);
    }
}

HRESULT Answer(const char* AOperation, const OLECHAR* AUser, const std::string& AFile, BSTR* APath)
{
    if (!APath)
        return E_POINTER;
    const std::string user = Narrow(AUser);
    Log(AOperation, user);
    *APath = Wide(Env("OST_TEST_CERT_DIR") + "/" + (AFile.empty() ? user : AFile));
    return *APath ? S_OK : E_OUTOFMEMORY;
}

class TTestCertProvider final : public ComObject<ISSLCertificateProvider> {
public:
    HRESULT GetCAFile(const OLECHAR* AUserName, BSTR* APath) override
    {
        return Answer("GetCAFile", AUserName, "ca.pem", APath);
    }
    HRESULT GetCertificateFile(const OLECHAR* AUserName, BSTR* APath) override
    {
        return Answer("GetCertificateFile", AUserName, Narrow(AUserName) + ".crt", APath);
    }
    HRESULT GetKeyFile(const OLECHAR* AUserName, BSTR* APath) override
    {
        return Answer("GetKeyFile", AUserName, Narrow(AUserName) + ".key", APath);
    }
    HRESULT GetKeyPassword(BSTR* APassword) override
    {
        if (!APassword)
            return E_POINTER;
        // The password request carries no user, so it is logged with an empty name.
        Log("GetKeyPassword", "");
        *APassword = Wide(Env("OST_TEST_CERT_PASSWORD"));
        return *APassword ? S_OK : E_OUTOFMEMORY;
    }
};

} // namespace

OST_COM_LIBRARY("TestCerts", {"Provider", CLSID_TestCertProvider})
OST_COM_CLASS_OBJECTS(if (*clsid == CLSID_TestCertProvider) return CreateClassFactory<TTestCertProvider>(*iid, object);)
