#include "ui/ProgForm.h"
#include "ui/UiHelpers.h"
#include "ui/UiTexts.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>

namespace {
// Designed at 120 pixels per inch.
constexpr int kDesignDpi = 120;
constexpr int kClientWidth = 490;
constexpr int kClientHeight = 58;
} // namespace

TProgForm::TProgForm(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint)
{
    setWindowTitle(UiText::ProgCaption);
    setFont(UiFont(8));
    Image1 = new QLabel(this);
    Image1->setAlignment(Qt::AlignCenter);
    StatusLabel = new QLabel(UiText::ProgStatus, this);
    StatusLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Texts carry the server's file names: shown as written, never as markup
    // (and the label need not look for markup in each chunk's text).
    StatusLabel->setTextFormat(Qt::PlainText);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setTextVisible(false);
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    setFixedSize(ScaleFrom(this, kClientWidth, kDesignDpi), ScaleFrom(this, kClientHeight, kDesignDpi));
    Image1->setPixmap(NetworkPixmap(qMin(32, ScaleFrom(this, 40, kDesignDpi))));
    FPaintLater = new QTimer(this);
    FPaintLater->setSingleShot(true);
    connect(FPaintLater, &QTimer::timeout, this, [this] { PaintHeld(); });
    LayoutChildren();
    const QRect screen = ScreenRect();
    move(screen.center() - rect().center());
}

void TProgForm::LayoutChildren()
{
    auto s = [this](int n) { return ScaleFrom(this, n, kDesignDpi); };
    Image1->setGeometry(s(10), s(10), s(40), s(40));
    // Of a fixed size, a new text does not ask the window for a new layout
    // (it has none): one event less per text.
    StatusLabel->move(s(60), s(6));
    StatusLabel->setFixedSize(s(424), s(20));
    ProgressBar->setGeometry(s(59), s(34), s(425), s(16));
}

void TProgForm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape)
        return;
    QDialog::keyPressEvent(event);
}

void TProgForm::closeEvent(QCloseEvent* event)
{
    // Hidden by its caller only (hide, or reject at the end of the session).
    event->ignore();
}

void TProgForm::SetStatus(const QString& value)
{
    Paced([&] {
        const int next = ProgressBar->value() + 1;
        ProgressBar->setValue(next > ProgressBar->maximum() ? ProgressBar->minimum() : next);
        StatusLabel->setText(value);
    });
    QApplication::processEvents();
}

void TProgForm::SetStatusText(const QString& value)
{
    Paced([&] { StatusLabel->setText(value); });
}

void TProgForm::Paced(const std::function<void()>& AChange)
{
    // Painting the text and the bar per received chunk cost more than the
    // chunk's own work; nobody reads a window that changes faster than this.
    if (FPainted.isValid() && !FPainted.hasExpired(RepaintMs)) {
        // Held, the bar's step does not repaint at once either.
        StatusLabel->setUpdatesEnabled(false);
        ProgressBar->setUpdatesEnabled(false);
        AChange();
        if (!FPaintLater->isActive())
            FPaintLater->start(int(RepaintMs - FPainted.elapsed()));
    } else {
        AChange();
        PaintHeld();
    }
}

void TProgForm::PaintHeld()
{
    FPaintLater->stop();
    // Enabled again, they repaint with what they hold now.
    StatusLabel->setUpdatesEnabled(true);
    ProgressBar->setUpdatesEnabled(true);
    FPainted.start();
}
