#pragma once
// TUpdateFromShare: updates the installation from a shared folder that holds
// a copy of it. Files whose size or last-write time differ are copied, local
// files the share no longer has are deleted, all inside one transaction.

#include "client/updater/engine/UpdateEngine.h"
#include "client/updater/engine/UpdatePlan.h"
#include "client/updater/engine/UpdaterTransaction.h"
#include "common/UserInterface.h"

#include <QHash>

#include <functional>

class TUpdateFromShare : public TUpdateEngine {
public:
    using TSyncCallback = std::function<void(const QString& AName, TActionUpdate AAction)>;

    // The program's folder and the description of the global parameters.
    TUpdateFromShare(const QString& AUpdatePath, bool AExShare);
    // AExePath: the program's folder; AResData: the resource description.
    TUpdateFromShare(const QString& AUpdatePath, bool AExShare, const QString& AExePath, const QString& AResData);

    bool IsUpdateNeeded() override;
    void UpdateResources(const QStringList& ANames) override;
    void GetEngineParams(QString& AText) override;

    // Compares the share's and the local inventory of AMasks and calls
    // ACallback for every file to copy, then for every file to delete.
    void Synchronize(const QStringList& AMasks, const TSyncCallback& ACallback);
    // Every file of Synchronize mapped to its source and local target.
    TUpdatePlan PlanUpdate(const QStringList& AMasks);
    void ProcessFile(const TUpdateEntry& AFile, TUpdaterTransaction& ATransaction);
    void CopyFromShare(const TUpdateEntry& AFile, TUpdaterTransaction& ATransaction);
    void MarkUpdateNeeded(const QString& AName, TActionUpdate AAction);

    const QString& UpdatePath() const { return FUpdatePath; }
    bool ExShare() const { return FExShare; }

private:
    // The local spelling of the target of a share entry, from the local
    // inventory of the last Synchronize (key: share key in upper case).
    QHash<QString, QString> FLocalNames;
    TUpdateEntry MapFile(const QString& AName, TActionUpdate AAction, TPlanPaths& APaths) const;

    QString FUpdatePath;
    bool FExShare = false;
    bool FIsUpdate = false;
    std::unique_ptr<IProgressWindow> FProgress;
};
