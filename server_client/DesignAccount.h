#pragma once
// The account a form designer logs in with (OpenForDesign). Its user name and
// password are user settings ("DesignUserName", "DesignPassword"), never
// built into the code; both are empty when not configured.

#include <QString>

struct TDesignAccount {
    QString UserName;
    QString Password;
};

TDesignAccount ReadDesignAccount();
