#pragma once
// The user's proxy on this platform: the environment, read by curl's rules.
//
// For an address with scheme S the proxy is "S_proxy" (lower case; for
// schemes other than http also "S_PROXY"), else "all_proxy" / "ALL_PROXY".
// "no_proxy" / "NO_PROXY" lists hosts that are reached directly: "*" for all,
// otherwise names separated by commas or blanks, each matching itself and its
// subdomains (a leading dot is ignored), and IP addresses, with or without a
// "/bits" network mask. A variable that is set but empty names no proxy.

#include <QString>

// A proxy address as "[scheme://][user[:password]@]host[:port][/...]" names it.
struct TProxyAddress {
    QString Host;     // "host", "[::1]"; other schemes than http keep theirs ("socks5://host")
    QString Port;     // as written; empty when none
    QString User;     // percent-decoded
    QString Password; // percent-decoded
};

// Takes a proxy address apart; false when it names no host.
bool ParseProxyUrl(const QString& AText, TProxyAddress& AProxy);

// Whether AHost (a name, an IPv4 address or a bracketed IPv6 address) is
// reached directly according to the no_proxy list ANoProxy.
bool NoProxyMatches(const QString& AHost, const QString& ANoProxy);

// The proxy of the environment for the address AURL; false when there is none
// (no variable, an empty one, or a no_proxy match). A missing port becomes
// curl's default: 1080, or 443 for an https proxy. Never raises.
bool GetSystemProxy(const QString& AURL, TProxyAddress& AProxy);

// Whether the environment names a proxy for any scheme.
bool HasSystemProxy();
