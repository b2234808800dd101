/*
 * Answers process-wide questions from the environment and passes plain message boxes to the
 * installed user interface.
 */
#include "common/SystemUtils.h"

#include "common/UserInterface.h"

#include <QtGlobal>

bool IsDeveloperMode()
{
    return qgetenv("developer") == "1";
}

bool IsDesignTime()
{
    return false;
}

int ShowMessageBox(const QString& text, unsigned flags)
{
    return UI().MessageBox(text, flags);
}
