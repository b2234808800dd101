#pragma once
// A test fixture with the application server emulator on a free loopback
// port, a session over the HTTP connection to it, scripted user answers and a
// polling sleep that only records the pauses asked for.

#include "common/ScriptedUserInterface.h"
#include "server_client/HttpConnection.h"
#include "server_client/NServer.h"
#include "server_client/tests/support/QtTestApp.h"
#include "tools/testkit/AppServerProcess.h"

#include <QJsonObject>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class EmulatorFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the emulator with these files (JSON objects; empty: none).
    void StartServer(const QJsonObject& AScenario = {}, const QJsonObject& AData = {});
    // A users file with "ivanov" (password "secret"), "petrov" (an open
    // session elsewhere that may be replaced), "sidorov" (one that may not)
    // and one certificate for "certuser".
    static QJsonObject Users();

    // The session's connection to the running emulator.
    std::shared_ptr<TfxHTTPConnection> NewConnection() const;
    void InitSession(TNServer& AServer) const;
    // Pauses the job workers asked for, in order.
    std::vector<int> Sleeps() const;

    // Ends a session while a background job of it polls, ARounds times in
    // each way a program may (Done, Init anew, destroying the session): every
    // job delivers one error, one of AErrors, which the user sees once.
    // AInit makes a session ready for a login.
    void EndSessionsWhileJobsPoll(const std::function<void(TNServer&)>& AInit, int ARounds, const QStringList& AErrors);

    // Job status requests that get no answer for ten minutes.
    static QJsonObject HangingStatusScenario();
    // With FServer logged in over a connection without a stall limit whose
    // requests on their way ARequestsInProgress counts: a background job's
    // status request hangs, and the job's cancel, a fetch of its result and
    // the logout go out beside it. Then the server goes away and the job
    // delivers its error once.
    void CancelAndCloseBesideAHangingStatusRequest(const std::function<int()>& ARequestsInProgress);

    QTemporaryDir FDir;
    std::unique_ptr<AppServerProcess> FAppServer;
    std::shared_ptr<ScriptedUserInterface> FUI = std::make_shared<ScriptedUserInterface>();
    TNServer FServer;

private:
    QString WriteJson(const QString& AName, const QJsonObject& AObject);
    mutable std::mutex FSleepMutex;
    std::vector<int> FSleeps;
};
