#pragma once
// TUpdateFromServer: updates the installation from the application server.
// The server compares the local inventory with its reference set
// (compare_files) and hands out the changed files in chunks (get_file). A
// separate update server, when the server names one, takes the place of the
// default session between OpenSource and CloseSource.
#include "client/updater/src/UpdateEngine.h"
#include "common/XmlNode.h"
#include <QString>
#include <QStringList>
#include <cstdint>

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
    // Fetches the file the server calls AName into its target + ".~new" and
    // records it in the global transaction. ACRC 0: not checked.
    void DownloadFile(const QString& AName, uint32_t ACRC);

    // The get_file request text for one chunk.
    static QString GetFileRequest(const QString& AName, qint64 AOffset);
    // Fetches and stores the server's update parameters (DefaultServer).
    static void LoadParamsFromServer();
    // A session to the update server the parameters name; false when none.
    static bool GetUpdateServerConnection(TNServer*& AServer);

private:
    static bool ReuseFinishedFile(const QString& ANewName, const QString& ATarget, uint32_t ACRC);

    TNServer* FSaveServer = nullptr;
    TNServer* FUpdateServer = nullptr;
};
