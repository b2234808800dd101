// The real updater in update mode over CORBA with SSL. The certificate
// provider named in "SSLProvider" is a component library outside the
// installation; the updater registers no libraries itself, so it finds the
// provider only once an installer has registered it for the user with
// `lxreg register`, as a client installer does.
#include "client/updater/shell/ExitStatus.h"
#include "client/updater/tests/e2e/support/UpdaterRun.h"

#include "tools/testkit/CorbaAppServer.h"
#include "tools/testkit/TestCertificates.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

TEST(CorbaSslUpdateTest, UpdatesThroughACertificateProviderRegisteredForTheUser)
{
    UpdaterRun run;
    const QString certs = run.Path("certs");
    // The updater logs in anonymously: the provider is asked for "nobody"'s files.
    MakeTestCertificates(certs, {"nobody"}, "serverpw", "kennwort");
    CorbaAppServerOptions options;
    options.http.root = run.Ref();
    options.sslCAFile = certs + "/ca.pem";
    options.sslKeyFile = certs + "/server.pem";
    options.sslKeyPassword = "serverpw";
    CorbaAppServer corba(options);

    run.MakeInstallation(corba.Http()->Url());
    const QString inst = run.Inst();
    UpdaterRun::WriteFile(inst + "/Tav2Clnt.ini",
                          QStringLiteral("[SERVER]\r\nServerMode=CORBA\r\n[CORBA]\r\n"
                                         "Server=%1\r\nUseSSL=TRUE\r\nSSLProvider=TestCerts.Provider\r\n")
                              .arg(corba.Address())
                              .toUtf8());
    const QString bin = qEnvironmentVariable("OST_BIN_DIR");
    ASSERT_TRUE(QFile::copy(bin + "/hostbridge.so", inst + "/hostbridge.so"));
    QFile::remove(inst + "/Doc0.BPL");
    UpdaterRun::WriteFile(inst + "/Grid3.BPL", "changed");

    const QString provider = run.Path("opt/certs/testcertprovider.ocx");
    ASSERT_TRUE(QDir().mkpath(run.Path("opt/certs")));
    ASSERT_TRUE(QFile::copy(bin + "/../tests/components/testcertprovider.ocx", provider));
    QProcessEnvironment env = run.Environment();
    env.insert("OST_TEST_CERT_DIR", certs);
    env.insert("OST_TEST_CERT_PASSWORD", "kennwort");
    env.insert("OST_TEST_CERT_LOG", run.Path("provider.log"));
    const QStringList updateMode{"/ROOTPROCESS:0", "/UPDATEMODE"};

    // Not registered: the connection fails with the class error, nothing changes.
    TFinished updater = UpdaterRun::RunProgram(inst + "/updater", updateMode, env);
    ASSERT_EQ(updater.Code, esConnection) << updater.Err.toStdString();
    EXPECT_EQ(run.UiRecord(), QStringList({"MESSAGEBOX 10 Не удалось подключиться к серверу приложения.\\r\\r"
                                           "Класс TestCerts.Provider не зарегистрирован.",
                                           "SETTINGS WINDOW"}));
    EXPECT_FALSE(QFile::exists(inst + "/Doc0.BPL"));
    EXPECT_FALSE(QFile::exists(run.Path("provider.log")));

    const TFinished registered = UpdaterRun::RunProgram(bin + "/lxreg", {"register", provider}, env);
    EXPECT_EQ(registered.Code, 0) << registered.Err.toStdString();
    EXPECT_EQ(registered.Out, "TestCerts.Provider {5E0C7A3B-9D41-4F6E-8B2A-7C1D3E5F9A60} registered for the user\n");
    QFile::remove(run.Path("ui.record"));

    updater = UpdaterRun::RunProgram(inst + "/updater", updateMode, env);
    ASSERT_EQ(updater.Code, 0) << updater.Err.toStdString();
    EXPECT_TRUE(run.UiRecord().isEmpty()) << run.UiRecord().join("\n").toStdString();
    EXPECT_EQ(QString::fromUtf8(UpdaterRun::ReadFile(run.Path("provider.log"))),
              "GetCertificateFile nobody\nGetKeyFile nobody\nGetKeyPassword \nGetCAFile nobody\n");
    for (const char* name : {"Doc0.BPL", "Grid3.BPL"})
        EXPECT_EQ(UpdaterRun::ReadFile(inst + "/" + name), UpdaterRun::ReadFile(run.Ref() + "/" + name)) << name;
    const QStringList starts = run.CorvaneStarts(1);
    ASSERT_EQ(starts.size(), 1);
    EXPECT_EQ(starts[0].section('\t', 1), "/ROOTPROCESS:0\t/AFTERUPDATE");
    const QString log = run.Log();
    EXPECT_TRUE(log.contains("Changed files: 2")) << log.toStdString();
    EXPECT_TRUE(log.contains("Connection close: ok"));
}

} // namespace
