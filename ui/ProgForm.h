#pragma once
// The small always-on-top start-up progress window of the update controller
// and the update engines; of a fixed size.

#include <QDialog>
#include <QElapsedTimer>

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
    // events run (the caller lets them run). The label always holds the
    // newest text; it is painted at most every TextRepaintMs, the newest
    // text last.
    void SetStatusText(const QString& value);
    static constexpr int TextRepaintMs = 100;
    void StepIt();

protected:
    // Its callers own it: neither Escape nor a close hides it.
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void LayoutChildren();
    void PaintText();

    QElapsedTimer FTextPainted;
    QTimer* FPaintLater;
};
