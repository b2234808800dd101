/*
 * Builds a message dialog by hand: a top strip with an icon, a read-only message box and, in the
 * details layout, an OK and a show/hide-details button, then an optional bottom row of answer
 * buttons and an optional details panel. Callers set the type, message, info and buttons, then
 * call Init, which sizes the message, measures the details, builds the row, sets the height and
 * icon, and centres the dialog before exec. LayoutChildren derives all child geometry from the
 * current size and the visibility flags, so each step changes flags or sizes and then calls it.
 * After showing, AfterShow fixes the size or, for details, sets resize limits.
 */
#include "ui/MsgDlg.h"
#include "common/TextUtils.h"
#include "common/UserInterface.h"
#include "ui/ReadOnlyMemo.h"
#include "ui/UiHelpers.h"
#include "ui/UiTexts.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTimer>

namespace {
// Designed at 96 pixels per inch.
constexpr int kDesignDpi = 96;

// Default marks kinds that may become the default button; the first such kind in the table wins,
// so Yes is chosen before OK.
struct TButtonKind {
    TMsgDlgBtn Bit;
    const char16_t* Caption;
    int ModalResult;
    bool Default;
};

// Captions and results of the bottom row, in set order. Cancel reads "Нет"
// and answers 2 like No; OK is a Cyrillic О and a Latin K.
const TButtonKind kButtonKinds[] = {
    {mbYes, u"Да", mrYes, true},
    {mbNo, u"Нет", mrCancel, false},
    {mbOK, u"ОK", mrOk, true},
    {mbCancel, u"Нет", mrCancel, false},
    {mbAbort, u"Отмена", mrAbort, false},
    {mbRetry, u"Повторить", mrRetry, false},
    {mbIgnore, u"Игнорировать", mrIgnore, false},
    {mbAll, u"Все", mrAll, false},
    {mbNoToAll, u"Нет для всех", mrNoToAll, false},
    {mbYesToAll, u"Да для всех", mrYesToAll, false},
    {mbHelp, u"", mrNone, false},
    {mbClose, u"Закрыть", mrClose, false},
};

const char* const kModalResult = "ModalResult";
} // namespace

// CustomizeWindowHint drops the standard title bar buttons, leaving only the title, system menu
// and close button, with no minimise or maximise.
TMsgDlg::TMsgDlg(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint)
{
    // All design sizes below are in pixels at kDesignDpi and pass through ScaleFrom.
    auto s = [this](int n) { return ScaleFrom(this, n, kDesignDpi); };
    FTopHeight = s(60);
    FButtonsHeight = s(27);
    FInfoHeight = s(102);
    // The text margin inside the message box is not scaled.
    FMemoMargin = 2;

    pnlTop = new QWidget(this);
    pnlIcon = new QWidget(pnlTop);
    imgIcon = new QLabel(pnlIcon);
    pnlMsg = new QWidget(pnlTop);
    memMsg = new TReadOnlyMemo(pnlMsg);
    memMsg->setFrameShape(QFrame::NoFrame);
    memMsg->document()->setDocumentMargin(0);
    memMsg->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memMsg->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Background of the form.
    QPalette palette = memMsg->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    memMsg->setPalette(palette);
    pnlInfoBtns = new QWidget(pnlTop);
    btnOk = new QPushButton(UiText::DetailsOk, pnlInfoBtns);
    btnOk->setProperty(kModalResult, int(mrOk));
    // OK in the details column ends the dialog with mrOk.
    connect(btnOk, &QPushButton::clicked, this, [this] { done(mrOk); });
    btnInfo = new QPushButton(pnlInfoBtns);
    pnlButtons = new QWidget(this);
    pnlInfo = new QWidget(this);
    memInfo = new TReadOnlyMemo(pnlInfo);
    memInfo->document()->setDocumentMargin(2);
    memInfo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    actShowInfo = new QAction(UiText::ShowInfo, this);
    actHideInfo = new QAction(UiText::HideInfo, this);
    actCopyInfo = new QAction(this);
    actCopyInfo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    connect(actShowInfo, &QAction::triggered, this, [this] { ShowInfo(); });
    connect(actHideInfo, &QAction::triggered, this, [this] { HideInfo(); });
    connect(actCopyInfo, &QAction::triggered, this, [this] { CopyInfo(); });
    // The one button toggles the details: it fires whichever action BindInfoButton last bound,
    // show or hide.
    connect(btnInfo, &QPushButton::clicked, this, [this] {
        if (FInfoAction && FInfoAction->isEnabled())
            FInfoAction->trigger();
    });
    BindInfoButton(actShowInfo);

    // The dialog sees keys before its text boxes.
    memMsg->installEventFilter(this);
    memInfo->installEventFilter(this);

    // The initial size only; Init replaces both the width and the height.
    resize(s(429), s(188));
    LayoutChildren();
}

// Errors always use the details layout; other types use it only when there is info text and no
// buttons were requested, as with the info variant of ShowInformation.
bool TMsgDlg::DetailsLayout() const
{
    return FDlgType == TMsgDlgType::mtError || (!FInfo.isEmpty() && FBtns == 0);
}

// Width left for the message box. In design pixels at the initial width with the details column
// shown: 429 − 42 − 75 − 8 = 304.
int TMsgDlg::MemMsgWidth() const
{
    auto s = [this](int n) { return ScaleFrom(this, n, kDesignDpi); };
    const int right = FInfoBtnsVisible ? s(75) : 0;
    return width() - s(42) - right - 2 * s(4);
}

// Title bar plus borders; 0 until the dialog is shown and its frame is known.
int TMsgDlg::FrameHeight() const
{
    return isVisible() ? frameGeometry().height() - height() : 0;
}

// Lays out the top strip (icon column, message, optional details column), then the button row,
// then the details panel, all from the current size and flags. It must run after any change to
// them.
void TMsgDlg::LayoutChildren()
{
    auto s = [this](int n) { return ScaleFrom(this, n, kDesignDpi); };
    const int w = width();
    const int h = height();
    const int right = FInfoBtnsVisible ? s(75) : 0;
    pnlTop->setGeometry(0, 0, w, FTopHeight);
    pnlIcon->setGeometry(0, 0, s(42), FTopHeight);
    pnlInfoBtns->setVisible(FInfoBtnsVisible);
    pnlInfoBtns->setGeometry(w - right, 0, right, FTopHeight);
    btnOk->setGeometry(s(6), s(6), s(64), s(20));
    // Kept 26 design pixels above the bottom of the top strip, so the button follows the strip as
    // the message makes it taller.
    btnInfo->setGeometry(s(6), FTopHeight - s(60 - 34), s(64), s(20));
    pnlMsg->setGeometry(s(42), 0, w - s(42) - right, FTopHeight);
    memMsg->setGeometry(s(4), s(4), pnlMsg->width() - 2 * s(4), FTopHeight - 2 * s(4));
    const QSize icon(32, 32);
    // Centred in the icon column, then shifted right by a scaled 5.
    imgIcon->setGeometry((pnlIcon->width() - icon.width()) / 2 + Scale(this, 5), (FTopHeight - icon.height()) / 2,
                         icon.width(), icon.height());

    int y = FTopHeight;
    pnlButtons->setVisible(FButtonsVisible);
    if (FButtonsVisible) {
        pnlButtons->setGeometry(0, y, w, FButtonsHeight);
        const int gap = Scale(this, 10);
        int total = 0;
        for (QPushButton* b : FRowButtons)
            total += b->width();
        if (!FRowButtons.empty())
            total += gap * int(FRowButtons.size() - 1);
        // Centres the row. For example, two 70-pixel buttons with a gap of 10 in a width of 300
        // total 150 and start at x = 75.
        int x = (w - total) / 2;
        for (QPushButton* b : FRowButtons) {
            b->move(x, b->y());
            x += b->width() + gap;
        }
        y += FButtonsHeight;
    }
    pnlInfo->setVisible(FInfoVisible);
    if (FInfoVisible) {
        // The open details box takes what is left.
        FInfoHeight = qMax(0, h - y);
        pnlInfo->setGeometry(0, y, w, FInfoHeight);
        memInfo->setGeometry(s(6), s(6), w - 2 * s(6), FInfoHeight - 2 * s(6));
    }
}

void TMsgDlg::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    LayoutChildren();
}

// The order matters: LayoutMessage sets the width, LayoutDetails measures the info at that width,
// LayoutButtons may widen it further, and SetHeight then sums the strip heights. It always returns
// true.
bool TMsgDlg::Init()
{
    // Steps 1 to 3: border, font, panels.
    const bool details = DetailsLayout();
    setSizeGripEnabled(false);
    setFont(UiFont());
    FInfoVisible = false;
    FInfoBtnsVisible = details;
    if (details) {
        // In the details layout there is no bottom row, so OK is the default and holds the focus.
        btnOk->setDefault(true);
        btnOk->setFocus();
    }
    FButtonsVisible = FBtns != 0 && !details;
    LayoutChildren();

    LayoutMessage();
    LayoutDetails();
    LayoutButtons();
    actShowInfo->setEnabled(!FInfo.isEmpty());
    BindInfoButton(actShowInfo);
    SetHeight();
    SetIcon();

    setWindowTitle(ApplicationTitle());
    // Centred on the screen after the final size is known.
    move(ScreenRect().center() - rect().center());
    if (FDlgType != TMsgDlgType::mtCustom)
        QApplication::beep();
    // Details layouts stay unfixed here; AfterShow gives them resize limits instead.
    if (!details)
        setFixedSize(size());
    return true;
}

// Trims the message; an empty message, other than for an error, is left empty and nothing is
// resized. An error with an empty message shows UiText::EmptyError. A final '.' is added unless
// the text already ends in '.', '!' or '?': "Saved" becomes "Saved.".
void TMsgDlg::LayoutMessage()
{
    memMsg->clear();
    QString msg = TrimBlanks(FMsg);
    if (msg.isEmpty()) {
        if (FDlgType != TMsgDlgType::mtError) {
            FMsg = msg;
            return;
        }
        msg = UiText::EmptyError;
    }
    if (!msg.endsWith(QLatin1Char('.')) && !msg.endsWith(QLatin1Char('!')) && !msg.endsWith(QLatin1Char('?')))
        msg += QLatin1Char('.');
    FMsg = msg;
    memMsg->SetText(msg);
    const QString shown = memMsg->toPlainText();

    QRect r = Measure(memMsg->font(), shown, 0);
    // The message box may reach half the screen width and a third of the work-area height, less
    // the button row, the frame and 10 pixels.
    const int maxWidth = ScreenRect().width() / 2 - (width() - MemMsgWidth());
    const int maxHeight = WorkArea().height() / 3 - (FButtonsVisible ? FButtonsHeight : 0) - FrameHeight() - 10;
    const int memClientHeight = FTopHeight - 2 * ScaleFrom(this, 4, kDesignDpi);
    if (r.width() < maxWidth && r.height() < memClientHeight) {
        // Short: one box just as wide as the text, centred beside the icon.
        resize(r.width() + 2 * FMemoMargin + width() - MemMsgWidth(), height());
        memMsg->SetMargins(FMemoMargin, (FTopHeight - r.height()) / 2, FMemoMargin, 0);
        memMsg->setLineWrapMode(QTextEdit::NoWrap);
        memMsg->document()->setDefaultTextOption(QTextOption(Qt::AlignHCenter));
        memMsg->SetText(msg);
        LayoutChildren();
        return;
    }
    // Too wide or too tall for one line: the text is measured again wrapped at maxWidth. Beyond
    // maxHeight it is cut to that height, gets a scroll bar, and its width grows by the bar.
    r = Measure(memMsg->font(), shown, maxWidth);
    if (r.height() > maxHeight) {
        r.setHeight(maxHeight);
        memMsg->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        r.setWidth(r.width() + ScrollBarExtent());
    }
    memMsg->SetMargins(FMemoMargin, 0, FMemoMargin, 0);
    memMsg->setLineWrapMode(QTextEdit::WidgetWidth);
    resize(r.width() - MemMsgWidth() + width() + 10, height());
    // The top strip grows by what the text needs beyond the box's client height. For example, a
    // 120-pixel text with a 52-pixel client (60 − 8) adds 68.
    if (r.height() > memClientHeight)
        FTopHeight += r.height() - memClientHeight;
    LayoutChildren();
}

// Only measures; the panel stays hidden until ShowInfo. Its height is the text plus margins plus
// 10, at most a third of the work area less 10: a 200-pixel text gives 222.
void TMsgDlg::LayoutDetails()
{
    if (FInfo.isEmpty())
        return;
    memInfo->SetText(FInfo);
    const int margin = ScaleFrom(this, 6, kDesignDpi);
    const int clientWidth = width() - 2 * margin - 2 * memInfo->frameWidth();
    const QRect r = Measure(memInfo->font(), memInfo->toPlainText(), clientWidth - ScrollBarExtent());
    FInfoHeight = qMin(2 * margin + r.height() + 10, WorkArea().height() / 3 - 10);
}

// Deletes any earlier row first, so it may run again. Buttons are created in table order for each
// set bit, each at least 70 scaled pixels wide or its caption plus 10.
void TMsgDlg::LayoutButtons()
{
    qDeleteAll(FRowButtons);
    FRowButtons.clear();
    if (!FButtonsVisible)
        return;
    const int height = FButtonsHeight - Scale(this, 8);
    const int top = (FButtonsHeight - height) / 2;
    const int minWidth = Scale(this, 70);
    const int gap = Scale(this, 10);
    bool haveDefault = false;
    int total = 0;
    for (const TButtonKind& kind : kButtonKinds) {
        if (!(FBtns & kind.Bit))
            continue;
        auto* button = new QPushButton(QString::fromUtf16(kind.Caption), pnlButtons);
        button->setFocusPolicy(Qt::StrongFocus);
        button->setProperty(kModalResult, kind.ModalResult);
        const int width = qMax(minWidth, Measure(button->font(), button->text(), 0).width() + Scale(this, 10));
        button->setGeometry(0, top, width, height);
        if (kind.Default && !haveDefault) {
            button->setDefault(true);
            haveDefault = true;
        }
        const int result = kind.ModalResult;
        // A button whose result is mrNone does not close the dialog.
        connect(button, &QPushButton::clicked, this, [this, result] {
            if (result != mrNone)
                done(result);
        });
        FRowButtons.push_back(button);
        total += width;
    }
    total += gap * int(FRowButtons.size() - 1);
    // A row wider than a short message widens the dialog instead of being cut.
    if (total + 2 * gap > width())
        resize(total + 2 * gap, this->height());
    // Tab order runs from the message box along the row in creation order.
    QWidget* previous = memMsg;
    for (QPushButton* b : FRowButtons) {
        setTabOrder(previous, b);
        previous = b;
    }
    LayoutChildren();
}

void TMsgDlg::SetIcon()
{
    QStyle::StandardPixmap kind;
    switch (FDlgType) {
    case TMsgDlgType::mtWarning:
        kind = QStyle::SP_MessageBoxWarning;
        break;
    case TMsgDlgType::mtError:
        kind = QStyle::SP_MessageBoxCritical;
        break;
    case TMsgDlgType::mtInformation:
        kind = QStyle::SP_MessageBoxInformation;
        break;
    case TMsgDlgType::mtConfirmation:
        kind = QStyle::SP_MessageBoxQuestion;
        break;
    // mtCustom and unlisted types show no icon.
    default:
        imgIcon->clear();
        return;
    }
    imgIcon->setPixmap(style()->standardIcon(kind, nullptr, this).pixmap(32, 32));
    LayoutChildren();
}

// Height is the sum of the visible strips. With the details panel open, LayoutChildren hands the
// panel everything below the other strips.
void TMsgDlg::SetHeight()
{
    const int h = (FButtonsVisible ? FButtonsHeight : 0) + FTopHeight + (FInfoVisible ? FInfoHeight : 0);
    resize(width(), h);
    LayoutChildren();
}

// Locks the current size, then frees the width upward from FInitWidth. With the details open, the
// height is also free, down to the top strip plus the smaller of half the panel and 100; for
// example, a 150-pixel panel gives a 75-pixel minimum.
void TMsgDlg::SetSizeLimits()
{
    setMinimumSize(size());
    setMaximumSize(size());
    setMaximumWidth(QWIDGETSIZE_MAX);
    setMinimumWidth(FInitWidth);
    if (FInfoVisible) {
        setMaximumHeight(QWIDGETSIZE_MAX);
        setMinimumHeight(qMin(FInfoHeight / 2, 100) + FTopHeight);
    }
}

void TMsgDlg::ReleaseSizeLimits()
{
    // Must come before any programmatic resize, or the old limits would clamp it.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}

void TMsgDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // AfterShow runs after the show has been processed, when FrameHeight is no longer 0.
    QTimer::singleShot(0, this, [this] { AfterShow(); });
}

void TMsgDlg::AfterShow()
{
    const bool details = DetailsLayout();
    ReleaseSizeLimits();
    SetHeight();
    // The width after showing becomes the minimum width for later resizing.
    FInitWidth = width();
    if (details)
        SetSizeLimits();
    else
        setFixedSize(size());
}

void TMsgDlg::BindInfoButton(QAction* action)
{
    FInfoAction = action;
    btnInfo->setText(action->text());
    // Both show and hide take their enabled state from actShowInfo, which Init enables only when
    // there is info text.
    btnInfo->setEnabled(actShowInfo->isEnabled());
}

void TMsgDlg::ShowInfo()
{
    FInfoVisible = true;
    BindInfoButton(actHideInfo);
    // Limits are released before the height changes, then set again for the new height.
    ReleaseSizeLimits();
    SetHeight();
    SetSizeLimits();
}

void TMsgDlg::HideInfo()
{
    FInfoVisible = false;
    BindInfoButton(actShowInfo);
    ReleaseSizeLimits();
    SetHeight();
    SetSizeLimits();
}

void TMsgDlg::CopyInfo()
{
    QApplication::clipboard()->setText(TrimBlanks(FMsg + QStringLiteral("\r\n") + FInfo));
}

// Ctrl+C copies the message and details wherever the focus is; Escape with no modifiers goes
// through reject.
bool TMsgDlg::HandleKey(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Copy)) {
        actCopyInfo->trigger();
        return true;
    }
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        reject();
        return true;
    }
    return false;
}

bool TMsgDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && HandleKey(static_cast<QKeyEvent*>(event)))
        return true;
    if (event->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
        // Keep the text box from claiming Ctrl+C as its own copy.
        event->accept();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TMsgDlg::keyPressEvent(QKeyEvent* event)
{
    if (!HandleKey(event))
        QDialog::keyPressEvent(event);
}

// Where an Abort button exists, Escape clicks it and answers mrAbort; otherwise the answer is
// mrCancel.
void TMsgDlg::reject()
{
    for (QPushButton* b : FRowButtons)
        if (b->property(kModalResult).toInt() == mrAbort) {
            b->click();
            return;
        }
    done(mrCancel);
}

// A close while visible answers mrCancel directly, skipping reject and so the Abort button.
void TMsgDlg::closeEvent(QCloseEvent* event)
{
    if (isVisible())
        done(mrCancel);
    event->accept();
}

// The setters must run before Init, which reads the type, info, message and buttons. exec returns
// the code passed to done.
int TMsgDlg::ShowDlg(TMsgDlgType dlgType, QObject*, const QString& msg, const QString& info, TMsgDlgButtons buttons)
{
    TMsgDlg dlg;
    dlg.SetDlgType(dlgType);
    dlg.SetInfo(info);
    dlg.SetDlgMessage(msg);
    dlg.SetDlgBtns(buttons);
    dlg.Init();
    return dlg.exec();
}

int TMsgDlg::ShowConfirmation(QObject* sender, const QString& msg, TMsgDlgButtons buttons)
{
    return ShowDlg(TMsgDlgType::mtConfirmation, sender, msg, QString(), buttons);
}

int TMsgDlg::ShowInformation(QObject* sender, const QString& msg, TMsgDlgButtons buttons)
{
    return ShowDlg(TMsgDlgType::mtInformation, sender, msg, QString(), buttons);
}

int TMsgDlg::ShowInformation(QObject* sender, const QString& msg, const QString& info)
{
    // Zero buttons with non-empty info select the details layout.
    return ShowDlg(TMsgDlgType::mtInformation, sender, msg, info, 0);
}

int TMsgDlg::ShowWarning(QObject* sender, const QString& msg, TMsgDlgButtons buttons)
{
    return ShowDlg(TMsgDlgType::mtWarning, sender, msg, QString(), buttons);
}
