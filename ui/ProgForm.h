#pragma once
// The small always-on-top start-up progress window of the update controller
// and the update engines; of a fixed size.

#include <QDialog>
#include <QElapsedTimer>
#include <functional>

class QLabel;
class QProgressBar;
class QTimer;

class TProgForm : public QDialog {
public:
    explicit TProgForm(QWidget* owner = nullptr);

    QLabel* Image1;
    QLabel* StatusLabel;
    QProgressBar* ProgressBar;

    // One step of the bar (starting over past its maximum), the text, then
    // the pending events so the window repaints while the caller is busy.
    void SetStatus(const QString& value);
    // The text alone, for progress within one step; the bar stays and no
    // events run (the caller lets them run).
    void SetStatusText(const QString& value);
    // The label and the bar always hold the newest state; they are painted
    // at most every RepaintMs, the newest state last.
    static constexpr int RepaintMs = 100;

protected:
    // Its callers own it: neither Escape nor a close hides it.
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void LayoutChildren();
    // Makes a change to the label or the bar, painted now or held until the
    // period since the last paint ends.
    void Paced(const std::function<void()>& AChange);
    void PaintHeld();

    QElapsedTimer FPainted;
    QTimer* FPaintLater;
};
