#pragma once
// TUpdaterParams: what to update and from where. Five parameters kept in the
// registry under RegRoot + "Updater", the resource description, and the
// configuration text of a separate update server. One global instance.

#include "common/IniFile.h"
#include "common/Params.h"
#include "common/XmlNode.h"

#include <QStringList>
#include <memory>

// Update kinds.
enum TUpdateKind : int {
    ukNone = 0,     // none selected
    ukShare = 1,    // shared folder
    ukServer = 2,   // application server
    ukAsServer = 3, // as the server prescribes
    ukExShares = 4, // extended list of shared folders
};

class TUpdaterParams : public TParams {
public:
    TUpdaterParams();

    void SetDefaults() override;

    // The kind the user chose ("UpdateKind").
    int _UpdateKind() const;
    void Set_UpdateKind(int AValue);
    int ServerUpdateKind() const;
    void SetServerUpdateKind(int AValue);
    int CheckUpdate() const;
    void SetCheckUpdate(int AValue);
    QString Path() const;
    void SetPath(const QString& AValue);
    QString ExPathes() const;
    void SetExPathes(const QString& AValue);

    // The effective kind: the server's when it sent one and the user left
    // the choice to it (3), otherwise the user's.
    int UpdateKind() const;
    bool isTakedServer() const { return FTakedServer; }
    void SetTakedServer(bool AValue) { FTakedServer = AValue; }

    const QString& ResData() const { return FResData; }
    void SetResData(const QString& AValue) { FResData = AValue; }
    const QString& ConnectionIni() const { return FConnectionIni; }
    void SetConnectionIni(const QString& AValue) { FConnectionIni = AValue; }

    static QStringList GetResNames(const TXmlNode& AData, bool ARequiredOnly);
    // The description's root element; raises the XML parse errors.
    void GetResData(TXmlNode& AData) const;
    // The client configuration file with the update server's text laid over
    // it, in memory only; the caller owns it.
    std::unique_ptr<TMemIniFile> CreateConnectionIniFile() const;

    // Creates and loads the global instance (replacing an existing one).
    static void Init();
    static void Free();

private:
    QString FResData;
    QString FConnectionIni;
    bool FTakedServer = false;
};

// The global instance; Init must have run.
TUpdaterParams& UpdaterParams();
bool UpdaterParamsExist();
