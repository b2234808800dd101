#pragma once
// The emulator fixture with the CORBA emulator in front of the HTTP one and a
// session over TCorbaIntf, the server-interface library registered from the
// build's programs folder as the updater registers its copy.

#include "server_client/CorbaIntf.h"
#include "server_client/tests/support/EmulatorFixture.h"
#include "tools/testkit/CorbaAppServer.h"

#include "common/IniFile.h"

class CorbaFixture : public EmulatorFixture {
protected:
    void TearDown() override;

    // Both emulators, and FServer initialised from a CORBA configuration.
    void StartCorba(const QJsonObject& AScenario = {}, const QJsonObject& AData = {});
    // A configuration with ServerMode CORBA and these "CORBA" values.
    static TMemIniFile CorbaIni(const QList<std::pair<QString, QString>>& AValues);
    std::shared_ptr<TCorbaIntf> Corba() const;

    static QString BinPath(const QString& AName);
    static void RegisterHostbridge();

    std::unique_ptr<CorbaAppServer> FCorba;
};
