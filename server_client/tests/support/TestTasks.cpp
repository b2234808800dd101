#include "server_client/tests/support/TestTasks.h"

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
