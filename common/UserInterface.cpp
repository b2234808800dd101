#include "common/UserInterface.h"
#include "common/HeadlessUserInterface.h"

#include <mutex>

namespace {
std::mutex gMutex;
std::shared_ptr<IUserInterface> gUI;
QString gTitle;
} // namespace

IUserInterface& UI()
{
    std::lock_guard lock(gMutex);
    if (!gUI)
        gUI = std::make_shared<HeadlessUserInterface>();
    return *gUI;
}

void SetUserInterface(std::shared_ptr<IUserInterface> ui)
{
    std::lock_guard lock(gMutex);
    gUI = std::move(ui);
}

namespace {

QString NumberedList(const QStringList& AItems)
{
    QString text;
    for (qsizetype i = 0; i < AItems.size(); ++i) {
        if (AItems.size() > 1)
            text += QString::number(i + 1) + QStringLiteral(". ");
        text += AItems[i] + QStringLiteral("\r\n");
    }
    return text;
}

} // namespace

void IUserInterface::KeepAlive()
{
    // A download reports a step per chunk, over a hundred a second; a pass
    // over the event sources costs as much as a chunk's own parsing, and
    // windows need far fewer.
    if (FEventsRun.isValid() && !FEventsRun.hasExpired(KeepAliveMs))
        return;
    ProcessMessages();
    FEventsRun.start();
}

void IUserInterface::ServerMessages(const QStringList& AWarnings, const QStringList& AHints)
{
    if (!AWarnings.isEmpty())
        ShowMsgDlg(TMsgDlgType::mtWarning, NumberedList(AWarnings), QString(), mbOK);
    if (!AHints.isEmpty())
        ShowMsgDlg(TMsgDlgType::mtInformation, NumberedList(AHints), QString(), mbOK);
}

QString ApplicationTitle()
{
    std::lock_guard lock(gMutex);
    return gTitle;
}

void SetApplicationTitle(const QString& title)
{
    std::lock_guard lock(gMutex);
    gTitle = title;
}
