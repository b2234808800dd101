/*
 * Starts the HTTP emulator, puts a CORBA emulator in front of it at its URL, registers the library
 * from OST_BIN_DIR, and points FServer at the CORBA emulator. TearDown undoes these steps in
 * reverse order.
 */
#include "server_client/corba_tests/support/CorbaFixture.h"

#include "common/ComObjects.h"

#include <QDir>

QString CorbaFixture::BinPath(const QString& AName)
{
    // With OST_BIN_DIR unset, the name is taken relative to the current folder.
    return QDir(QString::fromLocal8Bit(qgetenv("OST_BIN_DIR"))).filePath(AName);
}

void CorbaFixture::RegisterHostbridge()
{
    RegisterComLibrary(BinPath(QStringLiteral("hostbridge.so")));
}

void CorbaFixture::TearDown()
{
    // The session ends while both emulators it talks to still run.
    FServer.Done();
    FCorba.reset();
    EmulatorFixture::TearDown();
}

TMemIniFile CorbaFixture::CorbaIni(const QList<std::pair<QString, QString>>& AValues)
{
    TMemIniFile ini;
    // ServerMode goes in section SERVER; every given pair goes in section CORBA.
    ini.WriteString(QStringLiteral("SERVER"), QStringLiteral("ServerMode"), QStringLiteral("CORBA"));
    for (const auto& [key, value] : AValues)
        ini.WriteString(QStringLiteral("CORBA"), key, value);
    return ini;
}

void CorbaFixture::StartCorba(const QJsonObject& AScenario, const QJsonObject& AData)
{
    StartServer(AScenario, AData);
    CorbaAppServerOptions options;
    options.httpUrl = FAppServer->Url();
    FCorba = std::make_unique<CorbaAppServer>(options);
    RegisterHostbridge();
    const TMemIniFile ini = CorbaIni({{QStringLiteral("Server"), FCorba->Address()}});
    FServer.Init(&ini);
}

std::shared_ptr<TCorbaIntf> CorbaFixture::Corba() const
{
    // Null when there is no connection or it is not a TCorbaIntf.
    return std::dynamic_pointer_cast<TCorbaIntf>(FServer.Connection());
}
