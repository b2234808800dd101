#pragma once

#include <QString>

// The user's proxy on this platform: the https_proxy, http_proxy, HTTPS_PROXY
// or HTTP_PROXY environment value (first one set). A leading "scheme://",
// credentials before "@" and a trailing path are dropped; the rest is split at
// the first ":" into host and port, both trimmed. True when the host is not
// empty. Never raises.
bool GetSystemProxy(QString& AHost, QString& APort);
