/*
 * Holds the updater's stored parameters in one process-wide instance that Init loads,
 * UpdaterParams returns and Free drops. Each getter and setter reads or writes one named value
 * through TParams. UpdateKind resolves the "as server" choice, and the resource description starts
 * as BuiltInResData.
 */
#include "client/updater/engine/UpdaterParams.h"

#include "client/updater/engine/ProgramSettings.h"
#include "client/updater/engine/ResourceDescription.h"
#include "platform/Exceptions.h"
#include "common/ClientIniParams.h"
#include "common/XmlNodes.h"

namespace {

std::unique_ptr<TUpdaterParams>& Global()
{
    static std::unique_ptr<TUpdaterParams> instance;
    return instance;
}

const QString pUpdateKind = QStringLiteral("UpdateKind");
const QString pServerUpdateKind = QStringLiteral("ServerUpdateKind");
const QString pCheckUpdate = QStringLiteral("CheckUpdate");
const QString pPath = QStringLiteral("Path");
const QString pExPathes = QStringLiteral("ExPathes");

} // namespace

// The resource description starts as the built-in one.
TUpdaterParams::TUpdaterParams() : TParams(RegRoot, QStringLiteral("Updater")), FResData(BuiltInResData()) {}

void TUpdaterParams::SetDefaults()
{
    // By default the kind follows the server, and ServerUpdateKind gives the share as the kind to
    // use in that case.
    SetValue(pUpdateKind, int(ukAsServer));
    SetValue(pServerUpdateKind, int(ukShare));
    SetValue(pCheckUpdate, 1);
    SetValue(pPath, QString());
    SetValue(pExPathes, QString());
}

int TUpdaterParams::_UpdateKind() const
{
    return GetValue(pUpdateKind).toInt();
}
void TUpdaterParams::Set_UpdateKind(int AValue)
{
    SetValue(pUpdateKind, AValue);
}
int TUpdaterParams::ServerUpdateKind() const
{
    return GetValue(pServerUpdateKind).toInt();
}
void TUpdaterParams::SetServerUpdateKind(int AValue)
{
    SetValue(pServerUpdateKind, AValue);
}
int TUpdaterParams::CheckUpdate() const
{
    return GetValue(pCheckUpdate).toInt();
}
void TUpdaterParams::SetCheckUpdate(int AValue)
{
    SetValue(pCheckUpdate, AValue);
}
QString TUpdaterParams::Path() const
{
    return GetValue(pPath).toString();
}
void TUpdaterParams::SetPath(const QString& AValue)
{
    SetValue(pPath, AValue);
}
QString TUpdaterParams::ExPathes() const
{
    return GetValue(pExPathes).toString();
}
void TUpdaterParams::SetExPathes(const QString& AValue)
{
    SetValue(pExPathes, AValue);
}

int TUpdaterParams::UpdateKind() const
{
    const int chosen = _UpdateKind();
    // "As server" is resolved only when FTakedServer is set. For example, with the defaults and
    // FTakedServer set, the result is ukShare; without FTakedServer it is ukAsServer itself.
    return FTakedServer && chosen == ukAsServer ? ServerUpdateKind() : chosen;
}

QStringList TUpdaterParams::GetResNames(const TXmlNode& AData, bool ARequiredOnly)
{
    return ::GetResNames(AData, ARequiredOnly);
}

void TUpdaterParams::GetResData(TXmlNode& AData) const
{
    // The text is parsed again on each call, so every caller gets its own node tree.
    AData = ParseXMLRoot(FResData);
}

std::unique_ptr<TMemIniFile> TUpdaterParams::CreateConnectionIniFile() const
{
    // Every section and value of the FConnectionIni text is written into an ini object named
    // IniFileName(), which the caller then owns.
    auto ini = std::make_unique<TMemIniFile>(IniFileName());
    const TMemIniFile server = TMemIniFile::FromText(FConnectionIni);
    for (const QString& section : server.ReadSections())
        for (const QString& name : server.ReadSection(section))
            ini->WriteString(section, name, server.ReadString(section, name));
    return ini;
}

void TUpdaterParams::Init()
{
    // The new object is installed only after Load returns. If Load throws, the previous instance,
    // or none, stays in place.
    auto params = std::make_unique<TUpdaterParams>();
    params->Load();
    Global() = std::move(params);
}

void TUpdaterParams::Free()
{
    Global().reset();
}

TUpdaterParams& UpdaterParams()
{
    // Callers that may run before Init, or after Free, can ask UpdaterParamsExist first instead of
    // getting this exception.
    if (!Global())
        throw EAssertionFailed(QStringLiteral("The updater parameters are not loaded"));
    return *Global();
}

bool UpdaterParamsExist()
{
    return Global() != nullptr;
}
