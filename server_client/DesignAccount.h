#pragma once
// The account a form designer logs in with (OpenForDesign). Its user name and
// password are the user's settings "DesignUserName" and "DesignPassword" in
// the registry store (key "\Software\Ostrel\Design"), never built into the
// code. The password setting holds the login digest ("ver3:..."), never the
// password itself; both are empty when not configured.

#include <QString>

struct TDesignAccount {
    QString UserName;
    QString PasswordDigest;
};

TDesignAccount ReadDesignAccount();
