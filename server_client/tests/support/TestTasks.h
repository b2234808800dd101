#pragma once
// Tasks of the emulator's TEST component, shared by the HTTP and CORBA tests.

#include "server_client/NServer.h"
#include "server_client/NServerTask.h"

// A TEST "run" task that the server answers "job started:" at once.
INServerTaskPtr LongTask(TNServer& AServer, int ADurationMs, int ASteps);
// A TEST "echo" task that sends AData back.
INServerTaskPtr EchoTask(TNServer& AServer, const QString& AData);
