/*
 * A fixed-size status dialog with a caption, an elided info line, a progress bar and two buttons.
 * Its buttons, Escape and close only set a modal result. ShowModal runs a QEventLoop of its own
 * that exits when SetModalResult receives anything other than mrNone. setModal instead takes over
 * the other visible top-level windows through TModalHook until unsetModal releases them.
 * TStatusFormAdapter owns the form, maps IStatusForm onto it, and closes it on destruction.
 */
#include "ui/StatusForm.h"
#include "ui/ElidedLabel.h"
#include "ui/ModalHook.h"
#include "ui/UiHelpers.h"
#include "ui/UiTexts.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace {
// Designed at 96 pixels per inch.
constexpr int kDesignDpi = 96;
// Sizes are in design pixels at kDesignDpi; at 144 DPI the width 471 scales to lround(706.5) =
// 707.
constexpr int kClientWidth = 471;
constexpr int kClientHeight = 141;
constexpr int kButtonsHeight = 30;
constexpr int kBorder = 8;
} // namespace

TStatusForm::TStatusForm(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint)
{
    setWindowTitle(UiText::StatusCaption);
    setFont(UiFont());
    pabInfo = new QWidget(this);
    labCaption = new QLabel(UiText::StatusRunning, pabInfo);
    labInfo = new TElidedLabel(pabInfo);
    labInfo->setText(QString());
    ProgressBar = new QProgressBar(pabInfo);
    ProgressBar->setTextVisible(false);
    panButtons = new QWidget(this);
    btnBackground = new QPushButton(UiText::StatusHide, panButtons);
    btnCancel = new QPushButton(UiText::StatusCancel, panButtons);
    // Neither button becomes a default button, so Enter presses neither of them.
    btnBackground->setAutoDefault(false);
    btnCancel->setAutoDefault(false);
    // done is overridden below, so these buttons only set the modal result.
    connect(btnBackground, &QPushButton::clicked, this, [this] { done(mrOk); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
    // The bar starts in position mode with range 0..100 at position 0.
    ApplyBar();
    setFixedSize(ScaleFrom(this, kClientWidth, kDesignDpi), ScaleFrom(this, kClientHeight, kDesignDpi));
    LayoutChildren();
    const QRect screen = ScreenRect();
    move(screen.center() - rect().center());
}

TStatusForm::~TStatusForm()
{
    // Exiting the loop lets ShowModal return; it then finds its QPointer null and returns mrCancel
    // without touching the form.
    if (FModalLoop)
        FModalLoop->exit();
    // Windows taken over must not stay refused after the form is gone.
    unsetModal();
}

void TStatusForm::LayoutChildren()
{
    // Every measure is scaled the same way, so the layout keeps its proportions at any DPI.
    auto s = [this](int n) { return ScaleFrom(this, n, kDesignDpi); };
    const int w = width();
    const int buttonsH = s(kButtonsHeight);
    const int infoH = height() - buttonsH;
    pabInfo->setGeometry(0, 0, w, infoH);
    const int b = s(kBorder);
    const int inner = w - 2 * b;
    labCaption->setGeometry(b, b, inner, s(19));
    // The bar sits one border above the bottom of the info panel, and labInfo fills the space
    // between the caption and the bar.
    ProgressBar->setGeometry(b, infoH - b - s(16), inner, s(16));
    labInfo->setGeometry(b, b + s(19), inner, ProgressBar->y() - b - s(19));
    panButtons->setGeometry(0, infoH, w, buttonsH);
    // Anchored top right: kept at their distance from the right edge.
    const int top = (buttonsH - s(20)) / 2;
    // The buttons keep 175 and 88 design pixels between their left edge and the right edge, which
    // puts them at x 296 and 383 when the width is 471.
    btnBackground->setGeometry(w - s(kClientWidth - 296), top, s(80), s(20));
    btnCancel->setGeometry(w - s(kClientWidth - 383), top, s(80), s(20));
}

void TStatusForm::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    LayoutChildren();
}

void TStatusForm::ApplyBar()
{
    if (FProgressMode) {
        ProgressBar->setRange(0, FMax);
        // The bar is clamped but FPosition is not: position 15 with a maximum of 12 shows a full
        // bar, while Position() still reads 15.
        ProgressBar->setValue(qBound(0, FPosition, FMax));
    } else {
        // A range of 0..0 makes QProgressBar show a busy indicator instead of a value.
        ProgressBar->setRange(0, 0);
    }
}

void TStatusForm::SetProgressMode(bool value)
{
    FProgressMode = value;
    ApplyBar();
}

void TStatusForm::SetMax(int value)
{
    FMax = value;
    ApplyBar();
}

void TStatusForm::SetPosition(int value)
{
    FPosition = value;
    ApplyBar();
}

void TStatusForm::SetModalResult(int value)
{
    FModalResult = value;
    // mrNone leaves the loop running, so resetting the result never ends ShowModal.
    if (FModalLoop && value != mrNone)
        FModalLoop->exit();
}

void TStatusForm::done(int result)
{
    // Outside the modal loop the buttons only set the result; nothing hides.
    SetModalResult(result);
}

// When the cancel button is hidden or disabled, Escape does nothing and the form stays open.
void TStatusForm::reject()
{
    // Escape answers through the cancel button, when it can be pressed.
    if (!btnCancel->isHidden() && btnCancel->isEnabled())
        btnCancel->click();
}

void TStatusForm::closeEvent(QCloseEvent* event)
{
    // Outside a modal state the base handler runs and the window closes normally.
    if (InModalState()) {
        // The system menu's close in a modal state is a cancel.
        event->ignore();
        SetModalResult(mrCancel);
        return;
    }
    QDialog::closeEvent(event);
}

int TStatusForm::ShowModal()
{
    // A loop of its own rather than exec(): the job runner hides the form
    // while it handles a result and shows it again for a redo, and hiding a
    // dialog ends exec().
    FModalResult = mrNone;
    FInModalLoop = true;
    TModalHook::ModalStarted();
    // The previous modality is restored after the loop ends.
    const Qt::WindowModality modality = windowModality();
    setWindowModality(Qt::ApplicationModal);
    show();
    // The QPointer becomes null if the form is deleted while its loop runs.
    const QPointer<TStatusForm> alive(this);
    QEventLoop loop;
    FModalLoop = &loop;
    // If a result was already set during show, the loop is skipped.
    if (FModalResult == mrNone)
        loop.exec();
    // The form is gone, so no member may be touched; only the hook is balanced.
    if (!alive) {
        // Freed inside its own loop.
        TModalHook::ModalFinished();
        return mrCancel;
    }
    FModalLoop = nullptr;
    hide();
    setWindowModality(modality);
    TModalHook::ModalFinished();
    FInModalLoop = false;
    return FModalResult;
}

void TStatusForm::setModal()
{
    // A repeated setModal only shows and raises the form again; no window is taken over twice.
    if (!FHoldsWindows) {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            // The form itself stays usable: its buttons are the way out.
            if (w == this || !w->isVisible())
                continue;
            // Each taken window is remembered through a QPointer, so unsetModal can skip windows
            // destroyed in the meantime.
            TModalHook::Instance().TakeOver(w);
            FWindowList.emplace_back(w);
        }
        FHoldsWindows = true;
        FModalResult = mrNone;
        TModalHook::ModalStarted();
    }
    show();
    raise();
    activateWindow();
}

void TStatusForm::unsetModal()
{
    // Without a matching setModal there is nothing to release, and the hook's count stays
    // balanced.
    if (!FHoldsWindows)
        return;
    for (const QPointer<QWidget>& w : FWindowList)
        if (w) // destroyed meanwhile: nothing to restore
            TModalHook::Instance().Release(w);
    FWindowList.clear();
    FHoldsWindows = false;
    TModalHook::ModalFinished();
}

TStatusFormAdapter::TStatusFormAdapter(int flags) : FForm(std::make_unique<TStatusForm>())
{
    // Each button shows only when its flag bit is set.
    FForm->btnCancel->setVisible(flags & sfCancelButton);
    FForm->btnBackground->setVisible(flags & sfBackgroundButton);
}

TStatusFormAdapter::~TStatusFormAdapter()
{
    // After Close, FForm is destroyed, and the form's destructor ends any running loop and
    // releases any windows it took over.
    Close();
}

QString TStatusFormAdapter::GetCaption()
{
    return FForm->labCaption->text();
}

void TStatusFormAdapter::SetCaption(const QString& value)
{
    FForm->labCaption->setText(value);
}

QString TStatusFormAdapter::GetInfo()
{
    return FForm->labInfo->text();
}

void TStatusFormAdapter::SetInfo(const QString& value)
{
    FForm->labInfo->setText(value);
}

bool TStatusFormAdapter::GetProgressMode()
{
    return FForm->ProgressMode();
}

void TStatusFormAdapter::SetProgressMode(bool value)
{
    FForm->SetProgressMode(value);
}

int TStatusFormAdapter::GetMax()
{
    return FForm->Max();
}

void TStatusFormAdapter::SetMax(int value)
{
    FForm->SetMax(value);
}

int TStatusFormAdapter::GetPosition()
{
    return FForm->Position();
}

void TStatusFormAdapter::SetPosition(int value)
{
    FForm->SetPosition(value);
}

int TStatusFormAdapter::ShowModal()
{
    return FForm->ShowModal();
}

void TStatusFormAdapter::Show()
{
    FForm->show();
}

void TStatusFormAdapter::Hide()
{
    FForm->hide();
}

void TStatusFormAdapter::Close()
{
    // In a modal state, mrClose ends ShowModal's loop; otherwise the form is only hidden.
    if (FForm->InModalState())
        FForm->SetModalResult(mrClose);
    else
        FForm->hide();
}

void TStatusFormAdapter::setModal()
{
    FForm->setModal();
}

void TStatusFormAdapter::unsetModal()
{
    FForm->unsetModal();
    // After unsetModal the form is no longer in the setModal state, so Close hides it unless a
    // ShowModal loop is still running.
    Close();
}

IStatusFormPtr CreateStatusForm(int flags)
{
    return std::make_shared<TStatusFormAdapter>(flags);
}
