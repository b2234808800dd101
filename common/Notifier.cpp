/*
 * Hands the engines the installed user interface, seen only through its notifier part.
 */
#include "common/Notifier.h"

#include "common/UserInterface.h"

INotifier& Notifier()
{
    return UI();
}
