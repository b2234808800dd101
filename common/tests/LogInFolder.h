#pragma once
// The log in a folder of its own with a fixed clock (18.06.2020 12:00:00),
// and back as it was when the test ends.

#include "common/Log.h"

#include <QByteArray>
#include <QFile>
#include <QString>

class LogInFolder {
public:
    explicit LogInFolder(const QString& ADataHome, const QString& AAppName = DefaultLogAppName)
        : FOldDataHome(qgetenv("XDG_DATA_HOME")), FAppName(AAppName)
    {
        qputenv("XDG_DATA_HOME", QFile::encodeName(ADataHome));
        InitLogFolder(FAppName);
        SetLogClock([] { return TDateTime(44000.5); });
    }
    ~LogInFolder()
    {
        SetLogClock(nullptr);
        qputenv("XDG_DATA_HOME", FOldDataHome);
        InitLogFolder(FAppName);
    }
    LogInFolder(const LogInFolder&) = delete;
    LogInFolder& operator=(const LogInFolder&) = delete;

private:
    QByteArray FOldDataHome;
    QString FAppName;
};
