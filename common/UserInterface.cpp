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
