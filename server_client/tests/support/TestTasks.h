#pragma once
// Tasks of the emulator's TEST component, shared by the HTTP and CORBA tests.

#include "server_client/NServer.h"
#include "server_client/NServerTask.h"

// A TEST "run" task that the server answers "job started:" at once.
INServerTaskPtr LongTask(TNServer& AServer, int ADurationMs, int ASteps);
// A TEST "echo" task that sends AData back.
INServerTaskPtr EchoTask(TNServer& AServer, const QString& AData);
// Runs ATask in the background (AFlags: its NSE_ flags) and serves events
// until its result is delivered; the error it delivered, marked handled so
// that nobody is shown it, or null. AJob, when given, receives the job.
INServerErrorPtr RunUntilDelivered(const INServerTaskPtr& ATask, int AFlags, INServerJobPtr* AJob = nullptr);
