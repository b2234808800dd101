#pragma once
// TUpdateFromServer: updates the installation from the application server.
// The server compares the local inventory with its reference set
// (compare_files) and hands out the changed files in chunks (get_file). A
// separate update server, when the server names one, takes the place of the
// default session between OpenSource and CloseSource.
#include "client/updater/engine/UpdateEngine.h"
#include "client/updater/engine/UpdatePlan.h"
#include "common/XmlNode.h"
#include <QString>
#include <QStringList>
#include <cstdint>

class IProgressWindow;
class TNServer;

class TUpdateFromServer : public TUpdateEngine {
public:
    // Bytes asked for by one get_file request.
    static constexpr int ChunkSize = 100000;

    // The program's folder and the description of the global parameters.
    TUpdateFromServer();
    TUpdateFromServer(const QString& AExePath, const QString& AResData);
    ~TUpdateFromServer() override;

    void OpenSource() override;
    void CloseSource() override;
    bool IsUpdateNeeded() override;
    void UpdateResources(const QStringList& ANames) override;

    // Sends compare_files for these resources; the response root.
    TXmlNode CompareFiles(const QStringList& ANames);
    // Appends one FILE element per local file matching AMasks.
    void AddLocalFiles(const QStringList& AMasks, TXmlNode AContainer);
    // Every FILE element of a compare_files reply, in document order, mapped
    // to its local target; a name that cannot be mapped fails here.
    TUpdatePlan PlanUpdate(const QList<TXmlNode>& AFiles) const;
    // Fetches the file the server calls AName into ATarget + ".~new" and
    // records it in ATransaction. ACRC 0: not checked. With a progress
    // window, each chunk but the last shows how much has arrived (of ASize
    // bytes; -1 when the server did not say).
    void DownloadFile(const QString& AName, uint32_t ACRC, const QString& ATarget, TUpdaterTransaction& ATransaction,
                      qint64 ASize = -1, IProgressWindow* AProgress = nullptr);
    // The same with the target mapped from AName, recorded in the global
    // transaction.
    void DownloadFile(const QString& AName, uint32_t ACRC);
    // "Копируется файл: <name> (<received> из <size> МБ)": whole МБ, or КБ
    // for a size under 1 МБ; without "из <size>" when the size is unknown.
    static QString DownloadStatusText(const QString& AName, qint64 AReceived, qint64 ASize);

    // The get_file task for one chunk.
    static TXmlNode GetFileTask(const QString& AName, qint64 AOffset);
    // Fetches and stores the server's update parameters (DefaultServer).
    static void LoadParamsFromServer();
    // A session to the update server the parameters name; false when none.
    static bool GetUpdateServerConnection(TNServer*& AServer);

private:
    static bool ReuseFinishedFile(const QString& ANewName, const QString& ATarget, uint32_t ACRC);

    TNServer* FSaveServer = nullptr;
    TNServer* FUpdateServer = nullptr;
};
