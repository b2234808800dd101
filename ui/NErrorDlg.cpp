/*
 * Shows the errors a server operation reported and returns which button ended it. Init parses the
 * response XML, and each ERROR-LIST child becomes one row of a one-column model that stores its
 * text and its flags. When there is no such list, the whole message becomes a single row.
 * TErrorListDelegate sizes each row to its wrapped text, and TErrorListView asks it again whenever
 * the width changes. The details and the raw response sit on tabs that Collapse and Expand switch,
 * each state remembering its own height. The expected order is construct, Init, then exec, which
 * is what ShowDlg does.
 */
#include "ui/NErrorDlg.h"
#include "common/ENError.h"
#include "common/UserInterface.h"
#include "common/SystemUtils.h"
#include "common/XmlNodes.h"
#include "ui/ReadOnlyMemo.h"
#include "ui/UiHelpers.h"
#include "ui/UiTexts.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// Sizes in the constructor are given at this DPI and scaled by ScaleFrom to the window's screen.
constexpr int kDesignDpi = 96;
constexpr int kIconSize = 24;
// Each row's flags live under this role beside its DisplayRole text, and Entry reads them back
// from here.
constexpr int kFlagsRole = Qt::UserRole + 1;
} // namespace

TErrorListDelegate::TErrorListDelegate(QTreeView* view) : QStyledItemDelegate(view), FView(view) {}

// Wraps the text to the viewport width left after the indentation, the icon and padding on both
// sides. If the focus margin is 2, padding is 6, so a 400-pixel viewport with indentation 20 and
// icon 24 leaves 400-20-24-12 = 344. The width is floored at 20 so the measure never gets zero or
// less, and the height is the text plus 6, but never below the icon.
int TErrorListDelegate::RowHeight(const QModelIndex& index) const
{
    const QString text = index.data(Qt::DisplayRole).toString();
    const int padding = 2 * (FView->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, FView) + 1);
    const int width = FView->viewport()->width() - (FView->rootIsDecorated() ? FView->indentation() : 0) -
                      FView->iconSize().width() - 2 * padding;
    const int textHeight = Measure(FView->font(), text, qMax(20, width)).height();
    return qMax(FView->iconSize().height(), textHeight + 6);
}

QSize TErrorListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Keeps the base width; only the height comes from the wrapped text.
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(RowHeight(index));
    return size;
}

TErrorListView::TErrorListView(QWidget* parent) : QTreeView(parent) {}

void TErrorListView::resizeEvent(QResizeEvent* event)
{
    QTreeView::resizeEvent(event);
    // Row heights depend on the viewport width, so every sizeHint is asked again here; without it
    // rows keep the heights measured at the old width.
    doItemsLayout();
}

TNErrorDlg::TNErrorDlg(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                         Qt::WindowCloseButtonHint)
{
    // Converts a length given at kDesignDpi to this window's pixels.
    auto s = [this](int n) { return ScaleFrom(this, n, kDesignDpi); };
    setFont(UiFont());
    setSizeGripEnabled(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    panTitle = new QWidget(this);
    panTitle->setFixedHeight(s(44));
    auto* titleLayout = new QHBoxLayout(panTitle);
    titleLayout->setContentsMargins(0, 0, 0, 0);
    titleLayout->setSpacing(0);
    imgIcon = new QLabel(panTitle);
    imgIcon->setFixedWidth(s(40));
    imgIcon->setAlignment(Qt::AlignCenter);
    panTitleMsg = new QLabel(UiText::ErrorsTitle, panTitle);
    panTitleMsg->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    panTitleMsg->setContentsMargins(s(12), 0, 0, 0);
    titleLayout->addWidget(imgIcon);
    titleLayout->addWidget(panTitleMsg, 1);
    layout->addWidget(panTitle);
    auto* bevel = new QFrame(this);
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    layout->addWidget(bevel);

    auto* middle = new QWidget(this);
    auto* middleLayout = new QVBoxLayout(middle);
    middleLayout->setContentsMargins(s(4), s(4), s(4), 0);
    pgsData = new QTabWidget(middle);
    pgsData->setUsesScrollButtons(false);
    middleLayout->addWidget(pgsData);
    layout->addWidget(middle, 1);

    // Tabs get indices in call order (0 error list, 1 details, 2 response), and Expand and
    // Expanded address them by these numbers.
    auto page = [this](QWidget* content, const QString& caption) {
        auto* tab = new QWidget;
        auto* l = new QVBoxLayout(tab);
        l->setContentsMargins(0, 0, 0, 0);
        content->setParent(tab);
        l->addWidget(content);
        pgsData->addTab(tab, caption);
        return tab;
    };
    trvData = new TErrorListView;
    trvData->setFrameShape(QFrame::NoFrame);
    trvData->setHeaderHidden(true);
    trvData->setRootIsDecorated(true);
    // Rows differ in height, so the view must ask the delegate per row rather than reuse the first
    // row's height.
    trvData->setUniformRowHeights(false);
    trvData->setWordWrap(true);
    trvData->setIconSize(QSize(kIconSize, kIconSize));
    trvData->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // With no horizontal scrolling, text wraps to the viewport width that RowHeight measures
    // against.
    trvData->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FModel = new QStandardItemModel(0, 1, this);
    FModel->setHorizontalHeaderLabels({QStringLiteral("text")});
    trvData->setModel(FModel);
    trvData->header()->setStretchLastSection(true);
    FDelegate = new TErrorListDelegate(trvData);
    trvData->setItemDelegate(FDelegate);
    tabError = page(trvData, UiText::ErrorsTabError);

    auto memo = [] {
        auto* m = new TReadOnlyMemo;
        m->setFrameShape(QFrame::NoFrame);
        m->setLineWrapMode(QTextEdit::NoWrap);
        m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        m->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        return m;
    };
    edtAltMsg = memo();
    tabDetails = page(edtAltMsg, UiText::ErrorsTabDetails);
    edtResponse = memo();
    tabResponse = page(edtResponse, UiText::ErrorsTabResponse);

    panButons = new QWidget(this);
    panButons->setFixedHeight(s(35));
    auto* buttons = new QHBoxLayout(panButons);
    buttons->setContentsMargins(s(4), s(5), s(4), s(5));
    buttons->setSpacing(s(4));
    btnDetails = new QPushButton(UiText::ErrorsCollapsed, panButons);
    btnDetails->setFixedWidth(s(59));
    // Enter should reach the default button and not toggle the details.
    btnDetails->setAutoDefault(false);
    btnYes = new QPushButton(UiText::ErrorsYes, panButons);
    btnYesToAll = new QPushButton(UiText::ErrorsYesToAll, panButons);
    btnCancel = new QPushButton(UiText::ErrorsNo, panButons);
    for (QPushButton* b : {btnYes, btnYesToAll, btnCancel})
        b->setFixedWidth(s(90));
    btnYes->setDefault(true);
    buttons->addWidget(btnDetails);
    buttons->addStretch(1);
    buttons->addWidget(btnYes);
    buttons->addWidget(btnYesToAll);
    buttons->addWidget(btnCancel);
    layout->addWidget(panButons);
    connect(btnDetails, &QPushButton::clicked, this, [this] { ToggleDetails(); });
    // The result codes are 6 for Yes, 14 for Yes to all and 2 for No; reject and closing also end
    // with 2.
    connect(btnYes, &QPushButton::clicked, this, [this] { done(6); });
    connect(btnYesToAll, &QPushButton::clicked, this, [this] { done(14); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(2); });

    actCopyInfo = new QAction(UiText::ErrorsCopy, this);
    actCopyInfo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    connect(actCopyInfo, &QAction::triggered, this, [this] { CopyInfo(); });
    // The dialog sees Ctrl+C before the list and the text boxes.
    for (QWidget* w :
         {static_cast<QWidget*>(trvData), static_cast<QWidget*>(edtAltMsg), static_cast<QWidget*>(edtResponse)})
        w->installEventFilter(this);

    setMinimumSize(s(400), s(240));
    const QRect screen = ScreenRect();
    // Starts at a third of the screen in each direction, centred.
    resize(screen.width() / 3, screen.height() / 3);
    move(screen.center() - rect().center());
}

void TNErrorDlg::AddEntry(const QString& msg, int32_t flags)
{
    auto* item = new QStandardItem(msg);
    item->setData(flags, kFlagsRole);
    // Bit 0 set picks the yellow icon; otherwise the row gets the red one.
    item->setIcon((flags & 1) ? YellowTriangleIcon() : RedTriangleIcon());
    item->setEditable(false);
    FModel->appendRow(item);
}

int TNErrorDlg::EntryCount() const
{
    return FModel->rowCount();
}

TNodeData TNErrorDlg::Entry(int index) const
{
    // QStandardItemModel gives null for a missing row, so an out-of-range index yields an empty
    // message with flags 0.
    const QStandardItem* item = FModel->item(index);
    return item ? TNodeData{item->text(), item->data(kFlagsRole).toInt()} : TNodeData{};
}

void TNErrorDlg::Init(const QString& responseData, const QString& message, const QString& exInfo, bool canIgnore,
                      bool canIgnoreAll)
{
    FCanIgnore = canIgnore;
    setWindowTitle(ApplicationTitle());
    // Ignorable errors get the question appended to the title, and a question icon instead of the
    // critical one.
    if (FCanIgnore)
        panTitleMsg->setText(panTitleMsg->text() + UiText::ErrorsIgnoreQuestion);
    imgIcon->setPixmap(
        style()
            ->standardIcon(FCanIgnore ? QStyle::SP_MessageBoxQuestion : QStyle::SP_MessageBoxCritical, nullptr, this)
            .pixmap(32, 32));

    btnYes->setVisible(FCanIgnore);
    btnYesToAll->setVisible(FCanIgnore && canIgnoreAll);
    // Without ignoring, only the No button remains, relabelled OK and made the default.
    if (!FCanIgnore) {
        btnCancel->setText(UiText::ErrorsOk);
        btnYes->setDefault(false);
        btnCancel->setDefault(true);
    }

    // The single-message row counts as ignorable exactly when the dialog offers ignoring.
    const int32_t singleFlags = FCanIgnore ? 1 : 0;
    TXmlNode root;
    if (!responseData.isEmpty()) {
        try {
            root = ParseXMLRoot(responseData);
        } catch (const std::exception&) {
            // An unparsable response leaves root null, so the message becomes the only row and the
            // raw text fills the response tab.
            root = TXmlNode(); // not XML: shown as it came
        }
    }
    if (!root.IsNull()) {
        edtResponse->SetText(root.Xml());
        TXmlNode list;
        if (FindChildNode(root, QStringLiteral("ERROR-LIST"), list)) {
            // Repaints are held while many rows are appended.
            trvData->setUpdatesEnabled(false);
            for (const TXmlNode& child : ChildElements(list)) {
                QVariant flags;
                QVariant text;
                // An absent or unreadable "flags" counts as 0.
                const int32_t f = TryGetAttr(child, QStringLiteral("flags"), flags) ? flags.toInt() : 0;
                // A missing MESSAGE leaves text invalid, which gives an empty row.
                TryGetChildValue(child, QStringLiteral("MESSAGE"), text);
                AddEntry(text.toString(), f);
            }
            trvData->setUpdatesEnabled(true);
        } else {
            AddEntry(message, singleFlags);
        }
    } else {
        AddEntry(message, singleFlags);
        edtResponse->SetText(responseData);
    }
    FExInfo = exInfo;
    edtAltMsg->SetText(exInfo);
    // Collapse stores the current height as the expanded one, but the next two lines overwrite
    // both slots. Until a height is remembered, collapsing does not resize, and the first expand
    // uses a third of the screen height.
    Collapse();
    FDetails_H[0] = 0;
    FDetails_H[1] = ScreenRect().height() / 3;
}

bool TNErrorDlg::Expanded() const
{
    // Collapse only hides the tab bar, so both conditions are checked.
    return !pgsData->tabBar()->isHidden() && pgsData->isTabVisible(0);
}

void TNErrorDlg::ToggleDetails()
{
    if (Expanded())
        Collapse();
    else
        Expand();
}

void TNErrorDlg::Collapse()
{
    pgsData->tabBar()->hide();
    pgsData->setCurrentWidget(tabError);
    btnDetails->setText(UiText::ErrorsCollapsed);
    SwitchHeights(false);
}

void TNErrorDlg::Expand()
{
    pgsData->setTabVisible(0, true);
    const bool details = !edtAltMsg->toPlainText().isEmpty();
    pgsData->setTabVisible(1, details);
    // The response tab appears only in developer mode, and only when there is response text.
    pgsData->setTabVisible(2, IsDeveloperMode() && !edtResponse->toPlainText().isEmpty());
    pgsData->tabBar()->show();
    pgsData->setCurrentWidget(details ? tabDetails : tabError);
    btnDetails->setText(UiText::ErrorsExpanded);
    SwitchHeights(true);
    if (details)
        edtAltMsg->setFocus();
    else
        trvData->setFocus();
}

void TNErrorDlg::SwitchHeights(bool expanded)
{
    // The height of the state being left is stored first (slot 0 collapsed, slot 1 expanded).
    // Collapsed at 200 and expanding to a remembered 360 stores 200 and resizes to 360; collapsing
    // later restores 200.
    FDetails_H[expanded ? 0 : 1] = height();
    const int wanted = FDetails_H[expanded ? 1 : 0];
    if (wanted > 0)
        resize(width(), wanted);
    const int outer = frameGeometry().height();
    // Recentres vertically using the outer frame height, while the horizontal position is kept.
    move(x(), (ScreenRect().height() - outer) / 2);
}

void TNErrorDlg::FitHeight()
{
    // Activating the layout first makes the viewport height current before it is compared.
    if (layout())
        layout()->activate();
    int sum = 0;
    for (int row = 0; row < FModel->rowCount(); ++row)
        sum += FDelegate->RowHeight(FModel->index(row, 0));
    sum += 6;
    // Rows plus 6, never under three text lines. Rows of 30 and 44 give 80, so a 250-pixel
    // viewport shrinks the dialog by 170.
    sum = qMax(sum, 3 * Measure(font(), QStringLiteral("W"), 0).height());
    const int client = trvData->viewport()->height();
    if (client > sum)
        resize(width(), height() - (client - sum));
}

void TNErrorDlg::CopyInfo()
{
    QStringList texts;
    for (int row = 0; row < FModel->rowCount(); ++row) {
        // Empty rows are skipped. Rows "A", "" and "B" with details "X" copy as A, two CRs, B, two
        // CRs, X.
        const QString text = FModel->item(row)->text();
        if (!text.isEmpty())
            texts << text;
    }
    const QString cr2 = QStringLiteral("\r\r");
    QApplication::clipboard()->setText(texts.join(cr2) + cr2 + FExInfo);
}

void TNErrorDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Fitting waits for the show, when the widgets have their real sizes.
    FitHeight();
}

void TNErrorDlg::reject()
{
    done(2);
}

void TNErrorDlg::closeEvent(QCloseEvent* event)
{
    // A close while visible ends exec with 2; accepting lets the window close.
    if (isVisible())
        done(2);
    event->accept();
}

void TNErrorDlg::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Copy)) {
        actCopyInfo->trigger();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TNErrorDlg::eventFilter(QObject* watched, QEvent* event)
{
    // ShortcutOverride is accepted so a child's own copy does not claim Ctrl+C. Copying happens
    // only on the KeyPress, once per keystroke, and returning true keeps the key from the list and
    // the text boxes.
    if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Copy)) {
            event->accept();
            if (event->type() == QEvent::KeyPress)
                actCopyInfo->trigger();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

int TNErrorDlg::ShowDlg(const QString& responseData, const QString& message, const QString& exInfo, bool canIgnore,
                        bool canIgnoreAll)
{
    TNErrorDlg dlg;
    dlg.Init(responseData, message, exInfo, canIgnore, canIgnoreAll);
    // The dialog lives on the stack, and exec returns the code given to done.
    return dlg.exec();
}

int TNErrorDlg::ShowDlg(const ENError& e, bool canIgnore)
{
    const TIgnoreParams* params = e.IgnoreParams();
    // Ignore-all is offered only when the error carries at least one ignore parameter.
    return ShowDlg(e.ResponseData(), e.Msg(), e.Info(), canIgnore, params && params->Count() > 0);
}
