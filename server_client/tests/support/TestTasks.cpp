/*
 * Builds tasks for the emulator's TEST component and runs a task in the background, serving events
 * until its result proc has been called.
 */
#include "server_client/tests/support/TestTasks.h"

#include "server_client/tests/support/QtTestApp.h"

#include <gtest/gtest.h>

INServerTaskPtr LongTask(TNServer& AServer, int ADurationMs, int ASteps)
{
    INServerTaskPtr task = GetNServerTaskIntf(&AServer, 1, QStringLiteral("TEST"), QStringLiteral("run"));
    task->SetTaskAttr(QStringLiteral("duration_ms"), ADurationMs);
    task->SetTaskAttr(QStringLiteral("steps"), ASteps);
    task->SetTaskAttr(QStringLiteral("name"), QStringLiteral("Расчёт"));
    task->SetTaskAttr(QStringLiteral("timeout"), 0);
    return task;
}

INServerTaskPtr EchoTask(TNServer& AServer, const QString& AData)
{
    INServerTaskPtr task = GetNServerTaskIntf(&AServer, 1, QStringLiteral("TEST"), QStringLiteral("echo"));
    task->SetTaskParam(QStringLiteral("DATA"), AData);
    return task;
}

INServerErrorPtr RunUntilDelivered(const INServerTaskPtr& ATask, int AFlags, INServerJobPtr* AJob)
{
    INServerErrorPtr error;
    bool delivered = false;
    INServerJobPtr job =
        ATask->Exec(false, AFlags, TNServerTaskResultProc([&](const INServerJobPtr&, const INServerErrorPtr& e, bool&) {
                        error = e;
                        delivered = true;
                        if (e)
                            e->SetHandled(true);
                    }));
    // The job goes to the caller before the wait, so the caller can still inspect it if no result
    // comes.
    if (AJob)
        *AJob = job;
    // EXPECT rather than ASSERT, since this function returns a value; when the wait times out the
    // returned error is null, just as after a success.
    EXPECT_TRUE(ProcessEventsUntil([&] { return delivered; })) << "no result was delivered";
    return error;
}
