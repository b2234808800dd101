#pragma once
// IUpdateEngine: what the controller asks of an update source. TUpdateEngine
// is the common base of the engines: the resource description, resource
// names and masks, reachable folders, and starting the update program.

#include "common/XmlNode.h"

#include <QStringList>
#include <memory>

class IUpdateEngine {
public:
    // The interface's identifier, kept from the component world.
    static constexpr const char* IID = "{8782DE51-506C-4A0F-BD16-A5AE8F2CF70B}";

    virtual ~IUpdateEngine() = default;
    virtual void GetResourceNames(QStringList& ANames) = 0;
    virtual void OpenSource() = 0;
    virtual void CloseSource() = 0;
    virtual bool IsUpdateNeeded() = 0;
    virtual void UpdateResources(const QStringList& ANames) = 0;
    virtual void GetEngineParams(QString& AText) = 0;
};
// Engines are held only through this counted reference.
using IUpdateEnginePtr = std::shared_ptr<IUpdateEngine>;

class TUpdateEngine : public IUpdateEngine {
public:
    // AExePath: the program's folder (local form); AResData: the resource
    // description text. Raises the XML errors of an unreadable description.
    TUpdateEngine(const QString& AExePath, const QString& AResData);

    void GetResourceNames(QStringList& ANames) override { ANames = FResNames; }
    void OpenSource() override {}
    void CloseSource() override {}
    void GetEngineParams(QString& AText) override { AText.clear(); }

    // The running program's folder with a trailing "/".
    static QString GetExePath();
    // The first entry of the ";"-separated list that is an existing folder,
    // trimmed as written; or empty (logged), or ENError with ARaiseException.
    static QString LookupPath(const QString& APathes, bool ARaiseException);
    // The list split with the delimited-text rules: ";" and blanks separate,
    // double quotes keep an entry together.
    static QStringList SplitDelimited(const QString& AText, QChar ADelimiter);
    // Starts the update program of this process's folder, in update mode
    // unless AInteractive.
    static void StartUpdater(bool AInteractive, const QString& AEngineParams);
    // Its argument vector: the remaining parameters, "/ROOTPROCESS:<pid>",
    // "/UPDATEMODE" unless AInteractive, and the engine's parameters.
    static QStringList UpdaterArguments(const QStringList& ARemaining, qint64 APid, bool AInteractive,
                                        const QString& AEngineParams);
    // Starts AFolder's update program with these arguments (no shell).
    static bool StartUpdaterIn(const QString& AFolder, const QStringList& AArguments);

    QStringList GetResourceMasks(const QStringList& ANames) const;
    // On the global transaction; the engines record on their own one.
    static void PrepareReplace(const QString& ATarget);

    const QString& ExePath() const { return FExePath; }
    const TXmlNode& ResData() const { return FResData; }

protected:
    QString FExePath;
    TXmlNode FResData;
    TXmlNode FResDataElement;
    QStringList FResNames;
};
