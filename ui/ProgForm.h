#pragma once
// The small always-on-top start-up progress window of the update controller
// and the update engines.

#include <QDialog>

class QLabel;
class QProgressBar;

class TProgForm : public QDialog {
public:
    explicit TProgForm(QWidget* owner = nullptr);

    QLabel* Image1;
    QLabel* StatusLabel;
    QProgressBar* ProgressBar;

    // One step of the bar (starting over past its maximum), the text, then
    // the pending events so the window repaints while the caller is busy.
    void SetStatus(const QString& value);
    void StepIt();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void LayoutChildren();
};
