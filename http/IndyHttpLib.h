#pragma once
// The pooled back end (the default): a pool of long-lived libcurl easy
// handles, each keeping its socket alive and its own cookie store. Error
// statuses (4xx, 5xx) raise EHttpProtocolError; socket failures raise
// EHttpSocketError (refused, reset and aborted are class 901). Safe to call
// from several threads: each request takes an idle pool entry.

#include "http/HttpInterfaces.h"

IfxHttpLibPtr NewIndyHttpLib();

// Inspection of a pool made by NewIndyHttpLib (for tests and diagnostics).
int IndyPoolSize(const IfxHttpLibPtr& ALib);
// Local TCP port of the last socket that pool entry AIndex used (0 if none).
int IndyPoolLocalPort(const IfxHttpLibPtr& ALib, int AIndex);
