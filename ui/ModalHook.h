#pragma once
// The application-wide modal state without a modal loop. Windows taken over
// refuse their title bar (no move, resize, maximise or close by the window
// manager) and answer mouse moves by flashing the active window and beeping.
// A window may be taken over by several nested modal states; it is released
// when the outermost one ends (the count is its "UpdateCount" property).

#include <QObject>

class QWidget;

class TModalHook : public QObject {
public:
    static TModalHook& Instance();

    void TakeOver(QWidget* window);
    // Counts one modal state down; restores the window when none is left.
    void Release(QWidget* window);

    static bool IsTakenOver(const QWidget* window);
    static int UpdateCount(const QWidget* window);

    // How often the active window was flashed (each flash also beeps).
    int FlashCount() const { return FFlashCount; }

    // The application's count of modal states begun and not ended.
    static void ModalStarted();
    static void ModalFinished();
    static int ModalLevel();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TModalHook() = default;
    void Flash(QWidget* active);
    static QWidget* TopLevelOf(QObject* object);

    int FTaken = 0;
    int FFlashCount = 0;
    bool FFlashing = false;
};
