#pragma once
// The fresh-handle back end: each request runs on its own new libcurl easy
// handle; nothing survives a request but its response. Every status comes
// back as a response. Failures raise EWinHttpError; cannot-connect (class 901)
// carries WinHttpErrors::CannotConnect. Safe to call from several threads.

#include "http/HttpInterfaces.h"

IfxHttpLibPtr NewWinHttpLib();

// The proxy text given to the request object: host, ":" and port; the colon
// is written also when the port is empty (then port 80 is used).
QString WinHttpProxyText(const QString& AProxyServer, const QString& AProxyPort);
