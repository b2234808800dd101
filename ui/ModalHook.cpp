/*
 * Keeps one process-wide event filter, installed on the application while any window is taken
 * over, that vets events for those windows. TakeOver and Release nest per window through a count
 * stored as a dynamic property, next to the geometry and state saved at the first take-over.
 * FTaken counts the windows currently held, so the filter goes on with the first and off after the
 * last. The filter flashes on mouse movement, swallows title-bar clicks and window-manager closes,
 * and puts back any geometry or state the user changed. The modal level is a separate counter with
 * no tie to those windows.
 */
#include "ui/ModalHook.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <QWindow>

namespace {
const char* const kUpdateCount = "UpdateCount";
const char* const kSavedGeometry = "ModalSavedGeometry";
const char* const kSavedState = "ModalSavedState";
// The caption flashes four times, 75 ms per half period.
constexpr int kFlashes = 4;
constexpr int kFlashInterval = 75;
// Never goes below zero, since ModalFinished stops at zero.
int gModalLevel = 0;
} // namespace

TModalHook& TModalHook::Instance()
{
    static TModalHook* hook = new TModalHook; // lives as long as the process
    return *hook;
}

void TModalHook::TakeOver(QWidget* window)
{
    if (!window)
        return;
    // A nested take-over only raises the count; the geometry saved first stays the one restored
    // to.
    if (IsTakenOver(window)) {
        window->setProperty(kUpdateCount, UpdateCount(window) + 1);
        return;
    }
    window->setProperty(kSavedGeometry, window->geometry());
    window->setProperty(kSavedState, int(window->windowState()));
    window->setProperty(kUpdateCount, 1);
    // The first window held installs the filter on the whole application.
    if (FTaken++ == 0)
        qApp->installEventFilter(this);
}

void TModalHook::Release(QWidget* window)
{
    if (!window || !IsTakenOver(window))
        return;
    const int count = UpdateCount(window);
    if (count > 1) {
        window->setProperty(kUpdateCount, count - 1);
        return;
    }
    // Clearing the count property is what ends IsTakenOver for this window.
    window->setProperty(kUpdateCount, QVariant());
    window->setProperty(kSavedGeometry, QVariant());
    window->setProperty(kSavedState, QVariant());
    if (--FTaken == 0)
        qApp->removeEventFilter(this);
}

// The presence of the count property alone marks a window as taken over; null is never taken over.
bool TModalHook::IsTakenOver(const QWidget* window)
{
    return window && window->property(kUpdateCount).isValid();
}

int TModalHook::UpdateCount(const QWidget* window)
{
    return window ? window->property(kUpdateCount).toInt() : 0;
}

void TModalHook::ModalStarted()
{
    ++gModalLevel;
}

void TModalHook::ModalFinished()
{
    if (gModalLevel > 0)
        --gModalLevel;
}

int TModalHook::ModalLevel()
{
    return gModalLevel;
}

// A widget maps to its top-level window. A native window is matched to the top-level widget that
// owns it; any other object gives null.
QWidget* TModalHook::TopLevelOf(QObject* object)
{
    if (object->isWidgetType())
        return static_cast<QWidget*>(object)->window();
    if (object->isWindowType()) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->windowHandle() == object)
                return w;
    }
    return nullptr;
}

// FFlashCount grows on every call, but while a flash is running (600 ms, 4 × 2 × 75) no new beep
// or alert starts.
void TModalHook::Flash(QWidget* active)
{
    ++FFlashCount;
    if (FFlashing)
        return;
    FFlashing = true;
    QApplication::beep();
    QApplication::alert(active, kFlashes * 2 * kFlashInterval);
    QTimer::singleShot(kFlashes * 2 * kFlashInterval, this, [this] { FFlashing = false; });
}

bool TModalHook::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseMove:
    case QEvent::Enter:
    case QEvent::NonClientAreaMouseMove: {
        QWidget* top = TopLevelOf(watched);
        if (!IsTakenOver(top))
            break;
        // Only the window itself, not each child the event passes through.
        if (watched != top && watched != top->windowHandle())
            break;
        if (QWidget* active = QApplication::activeWindow())
            Flash(active);
        break;
    }
    // Title-bar presses and double clicks are swallowed, so the window can't be dragged, maximised
    // or resized from there.
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonDblClick:
        if (IsTakenOver(TopLevelOf(watched)))
            return true;
        break;
    case QEvent::Close:
        // A close from the window manager reaches the native window first;
        // the program may still close the widget itself.
        if (event->spontaneous() && watched->isWindowType() && IsTakenOver(TopLevelOf(watched))) {
            event->ignore();
            return true;
        }
        break;
    case QEvent::Move:
    case QEvent::Resize:
    // Only changes the window system made (spontaneous events) to a held top-level window are
    // reverted; the program's own moves and resizes pass through.
    case QEvent::WindowStateChange: {
        if (!watched->isWidgetType())
            break;
        auto* w = static_cast<QWidget*>(watched);
        if (!w->isWindow() || !IsTakenOver(w) || !event->spontaneous())
            break;
        const QRect saved = w->property(kSavedGeometry).toRect();
        const auto state = Qt::WindowStates(w->property(kSavedState).toInt());
        if (w->geometry() == saved && w->windowState() == state)
            break;
        QPointer<QWidget> guard(w);
        // The restore is deferred to the event loop so it does not run inside the event being
        // delivered. The QPointer skips a window deleted or released meanwhile. State goes back
        // before geometry, so the geometry step runs only if the state change did not already
        // restore it.
        QTimer::singleShot(0, this, [guard, saved, state] {
            if (!guard || !IsTakenOver(guard))
                return;
            if (guard->windowState() != state)
                guard->setWindowState(state);
            if (guard->geometry() != saved)
                guard->setGeometry(saved);
        });
        break;
    }
    default:
        break;
    }
    return false;
}
