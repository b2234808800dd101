#pragma once
// TNServer: a session with the application server over one connection
// (HTTP or CORBA). DefaultServer() is the process-wide default session.

#include "common/Currency.h"
#include "common/DateTime.h"
#include "server_client/NServerConnection.h"
#include "server_client/NServerJob.h"
#include "server_client/NServerJobStatus.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstdint>
#include <functional>
#include <memory>

class TMemIniFile;
struct TNServerMetadata;
class TNStringMatrix;

class TNServer {
public:
    TNServer();
    ~TNServer();
    TNServer(const TNServer&) = delete;
    TNServer& operator=(const TNServer&) = delete;

    // "ServerMode" of section SERVER, or the client parameter; upper case.
    static QString GetServerMode(const TMemIniFile* AIniFile);

    void Init(INServerConnectionPtr AIntf);
    // From a configuration object, or the client configuration when null.
    void Init(const TMemIniFile* AIniFile);
    void Done();
    void CheckInit() const;
    void CheckActive() const;
    void CheckInactive() const;

    void Open(const QString& AUserName, const QString& APassword, int64_t ABudget_ID, TDateTime AWorkDate);
    void Open(const QString& AUserName, const QString& APassword, const QString& ANewPassword, int64_t ABudget_ID,
              TDateTime AWorkDate);
    void OpenCert(const QString& AUserName, const QString& AKeyPhrase, const QString& ASignedPhrase,
                  const QString& ACertSN, const QString& ACertIssuerSN, const QString& ACertEncodedBlob,
                  int64_t ABudget_ID, TDateTime AWorkDate);
    void Close(bool ARaiseMode = false);
    void OpenNoBody();
    void InitForDesign();
    void OpenForDesign();

    bool AcquireInteractive();
    void DisableInteractive();
    void EnableInteractive();

    // Forwarded to the connection.
    QString ProcessJob(const QString& ATask);
    int32_t StartJob(const QString& ATask);
    bool CancelJob(int32_t AJob_ID);
    QString FetchJob(int32_t AJob_ID);
    TNServerJobStatus GetJobStatus(int32_t AJob_ID);
    INServerJobPtr ExecJob(const TXmlNode& ADoc, bool AWait, const TNServerJobResultProc& AResultProc);

    void GetMetadata(const QString& AProviderName, TNServerMetadata& Data);
    // The rows of a provider's dataset, [field, row].
    TNStringMatrix Fetch(const QString& ProviderName, const QVariant& paramNames, const QVariant& paramValues,
                         const QVariant& fields, const QVariant& indexFieldNames, const QVariant& indexFieldValues,
                         int maxRows, const QVariant& headFields, QStringList& header, bool& finished,
                         TCurrency& dataVersion, int& recordCount, QStringList& deletedRecords);

    bool Initialized() const { return bool(FIntf); }
    bool Active() const { return FActive; }
    int64_t SessionID() const { return FSessionID; }
    QString UserName() const { return FUserName; }
    int64_t Budget_ID() const { return FBudget_ID; }
    TDateTime WorkDate() const { return FWorkDate; }
    bool ClientCompression() const { return FClientCompression; }
    bool ServerCompression() const { return FServerCompression; }
    QString ConnectionMode() const;
    // The compression options, for a session made without a configuration.
    void SetCompression(bool AClient, bool AServer)
    {
        FClientCompression = AClient;
        FServerCompression = AServer;
    }
    bool Interactive() const { return FInteractive; }
    void SetInteractive(bool AValue) { FInteractive = AValue; }
    INServerConnectionPtr Connection() const { return FIntf; }
    // Expires when the session is destroyed: jobs hold it, so that a job
    // that outlives its session never reaches it.
    std::weak_ptr<const void> LifeToken() const { return FLife; }

private:
    // The password login with the passwords already in their "ver3:" form.
    void OpenEncoded(const QString& AUserName, const QString& APasswordDigest, const QString& ANewPasswordDigest,
                     int64_t ABudget_ID, TDateTime AWorkDate);
    void CheckSessions(const QString& ALogin, const QString& ACertSN, const QString& ACertIssuerSN);

    INServerConnectionPtr FIntf;
    int64_t FSessionID = 0;
    bool FActive = false;
    QString FUserName;
    int64_t FBudget_ID = 0;
    TDateTime FWorkDate;
    bool FInteractive = false;
    int FInteractiveLockCount = 0;
    bool FClientCompression = true;
    bool FServerCompression = true;
    std::shared_ptr<const void> FLife = std::make_shared<char>();
};

// Raises "Server connection is not initialized" unless AServer is a session
// with a connection.
void CheckServerInit(const TNServer* AServer);

// The process-wide default session; SetDefaultServer puts another in its
// place (null restores the built-in one) and returns the previous one.
TNServer* DefaultServer();
TNServer* SetDefaultServer(TNServer* AServer);

// The date of a login request: "YYYY-MM-DD", with "T" and "HH:MM:SS.ZZZ"
// when there is a time of day; only the time when the date part is <= 0.
QString LoginDateText(TDateTime AValue);
