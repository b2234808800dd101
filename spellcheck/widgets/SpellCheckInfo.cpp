/*
 * Provides the overlay: a small badge with an ok or not-ok picture and an arrow that opens a menu
 * of misspelt words. It imitates translucency by grabbing the form's pixels under itself into
 * FParentBmp and blending them with its own colour in paintEvent. The grab happens on Repaint,
 * after a drag and on each timer tick. InplaceList rebuilds the menu with one item per mistake;
 * submenus are made when the menu shows and filled on first show, either from known suggestions or
 * by asking the requester, with SuggestionsReady filling them later. A chosen suggestion goes to
 * the control found by the resolver through ReplaceWordInControl.
 */
#include "spellcheck/widgets/SpellCheckInfo.h"

#include "spellcheck/widgets/ControlText.h"
#include "spellcheck/core/OrthovaTexts.h"
#include "spellcheck/core/WordSplitter.h"
#include "spellcheck/core/OrthovaErrors.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QTimer>
#include <QToolButton>
#include <cmath>

static void InitOrthovaResources()
{
    // Q_INIT_RESOURCE cannot be used inside a namespace, hence this helper outside it; it
    // registers the resources behind the ":/orthova/..." paths.
    Q_INIT_RESOURCE(orthova);
}

namespace orthova {

namespace {

// Width of the arrow column at the frame's right edge; the pictures take the rest.
constexpr int kArrowWidth = 15;
const QColor kOwnColour(255, 255, 225);

QToolButton* PictureButton(QWidget* parent, const QString& name, const QString& picture, QSize iconSize)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setIcon(QIcon(QPixmap(picture)));
    button->setIconSize(iconSize);
    button->setStyleSheet("QToolButton { border: none; background: transparent; padding: 0; }");
    return button;
}

// Long menus scroll within the screen instead of spreading over it in
// columns.
class TScrollingMenuStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        // A non-zero SH_Menu_Scrollable makes the menu scroll instead of wrapping into columns.
        return hint == SH_Menu_Scrollable ? 1 : QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// Menu captions are plain text: no '&' hot keys.
QString Caption(const QString& text)
{
    // Doubling gives rock&&roll for rock&roll, which the menu shows as a single ampersand.
    return QString(text).replace(u'&', QStringLiteral("&&"));
}

} // namespace

TSpellCheckInfo::TSpellCheckInfo(QWidget* AOwner) : QFrame(AOwner)
{
    InitOrthovaResources();
    setObjectName("fr_spell");
    // paintEvent paints every pixel itself, so Qt need not erase the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(kWidth, kHeight);

    FSpellOk = PictureButton(this, "SpellOk", ":/orthova/pictures/spell_ok.svg", QSize(25, 25));
    FSpellNOk = PictureButton(this, "SpellNOk", ":/orthova/pictures/spell_nok.svg", QSize(25, 25));
    FSpellNOk->hide();
    FResolveListShower = PictureButton(this, "ResolveListShower", ":/orthova/pictures/arrow.svg", QSize(10, 10));
    FResolveListShower->setEnabled(false);
    FMenuStyle = new TScrollingMenuStyle;
    // Parented to the frame so that it is freed with the frame; setStyle does not take ownership.
    FMenuStyle->setParent(this);
    FMenu = new QMenu(this);
    FMenu->setStyle(FMenuStyle);
    FMenu->setObjectName("Menu");
    // Submenus are built just before the menu appears, not when the list changes.
    connect(FMenu, &QMenu::aboutToShow, this, [this] { CatchAtEdge([&] { MakeSubmenus(); }); });
    // The menu is also the arrow's context menu.
    FResolveListShower->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FResolveListShower, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        CatchAtEdge([&] {
            if (FResolveListShower->isEnabled())
                PopupMenuAt(FResolveListShower->mapToGlobal(at));
        });
    });
    connect(FResolveListShower, &QToolButton::clicked, this,
            [this] { CatchAtEdge([&] { ResolveListShowerClick(); }); });
    FSpellOk->installEventFilter(this);
    FSpellNOk->installEventFilter(this);

    FRenderTimer = new QTimer(this);
    FRenderTimer->setInterval(1000);
    connect(FRenderTimer, &QTimer::timeout, this, [this] { CatchAtEdge([&] { RenderTimerTimer(); }); });

    // Until the first grab the background image holds the frame's own colour, so the blend yields
    // plain own colour.
    FParentBmp = QImage(size(), QImage::Format_RGB888);
    FParentBmp.fill(kOwnColour);
    FSelfBmp = QImage(size(), QImage::Format_RGB888);
    // Called by hand so the buttons get their places at the initial size; it does not use its
    // argument.
    resizeEvent(nullptr);
}

TSpellCheckInfo::~TSpellCheckInfo() = default;

void TSpellCheckInfo::resizeEvent(QResizeEvent*)
{
    // Keep the pictures' places and the working images at the current size.
    FResolveListShower->setGeometry(width() - kArrowWidth, 0, kArrowWidth, height());
    FSpellOk->setGeometry(0, 0, width() - kArrowWidth, height());
    FSpellNOk->setGeometry(0, 0, width() - kArrowWidth, height());
    if (FParentBmp.size() != size()) {
        // copy keeps the old pixels where the sizes overlap and sets the newly gained area to
        // zero.
        FParentBmp = FParentBmp.copy(QRect(QPoint(0, 0), size()));
        FSelfBmp = QImage(size(), QImage::Format_RGB888);
    }
}

void TSpellCheckInfo::AnchorTopRight()
{
    if (QWidget* p = parentWidget()) {
        // FRightMargin is the distance from the parent's right edge to the frame's left edge. For
        // example, parent 800 and x 700 give 100; widening the parent to 1000 then moves the frame
        // to x 900.
        FRightMargin = p->width() - x();
        p->installEventFilter(this);
    }
}

void TSpellCheckInfo::ChangeSpell(bool aError)
{
    FSpellOk->setVisible(!aError);
    // isVisibleTo(this) reads each button's own shown state even while the frame is hidden. So
    // exactly one picture shows, the arrow works only with the not-ok picture, and the frame
    // itself shows only when there are errors.
    FSpellNOk->setVisible(!FSpellOk->isVisibleTo(this));
    FResolveListShower->setEnabled(FSpellNOk->isVisibleTo(this));
    setVisible(aError);
}

void TSpellCheckInfo::InplaceList(QObject*, const TTrackerMap& aWList)
{
    // An empty map changes nothing: the previous menu and the frame's visibility stay as they
    // were.
    if (aWList.empty())
        return;
    FReplaceList.clear();
    FWordItems.clear();
    FWordMenus.clear();
    FMenu->clear();
    // Old submenus were made with FMenu as parent, so after clear removes the actions they are
    // freed here as its direct QMenu children.
    for (QObject* child : FMenu->findChildren<QMenu*>(Qt::FindDirectChildrenOnly))
        delete child;
    // A long text lists hundreds of words and is rebuilt at every change:
    // here each word is one menu item, its submenu and suggestion items come
    // when they are shown.
    for (const auto& [index, tracker] : aWList) {
        for (const QString& mistake : tracker->GetMistakes()) {
            QAction* item = FMenu->addAction(Caption(mistake));
            TWordItem word{index, mistake, {}};
            // Suggestions are copied only when the tracker already has them; otherwise the item
            // waits for SuggestionsReady.
            word.known = tracker->HasSuggestions(mistake);
            if (word.known)
                word.suggestions = tracker->Suggessions(mistake);
            FWordItems.insert(item, word);
            // FWordMenus can hold several items under one word, so a mistake listed for two
            // controls gets both items filled.
            FWordMenus.insert(mistake, item);
        }
    }
    // When the menu is already open, aboutToShow will not fire again, so submenus are made now.
    if (FMenu->isVisible())
        MakeSubmenus();
    ChangeSpell(true);
}

void TSpellCheckInfo::MakeSubmenus()
{
    for (QAction* item : FMenu->actions()) {
        auto it = FWordItems.find(item);
        // Items that are not words, or already have a submenu, are skipped, which keeps repeated
        // calls cheap.
        if (it == FWordItems.end() || it->menu)
            continue;
        auto* menu = new QMenu(FMenu);
        it->menu = menu;
        if (!it->known)
            menu->addAction(texts::SearchingSuggestions)->setEnabled(false);
        connect(menu, &QMenu::aboutToShow, this, [this, item] { CatchAtEdge([&] { WordMenuAboutToShow(item); }); });
        item->setMenu(menu);
    }
}

void TSpellCheckInfo::WordMenuAboutToShow(QAction* item)
{
    auto it = FWordItems.constFind(item);
    // A submenu is filled only once; later shows do nothing.
    if (it == FWordItems.constEnd() || it->filled)
        return;
    if (it->known)
        FillWordMenu(item);
    else if (FRequester)
        FRequester(it->mistake);
}

void TSpellCheckInfo::FillWordMenu(QAction* item)
{
    TWordItem& word = FWordItems[item];
    word.filled = true;
    // Clearing removes the "searching" placeholder before the real items go in.
    word.menu->clear();
    for (const QString& s : std::as_const(word.suggestions)) {
        QAction* sub = word.menu->addAction(Caption(s));
        // Each item replaces the word it was offered for, even when
        // another word offers the same text.
        FReplaceList.insert(sub, TObjRecord(word.index, s, word.mistake));
        // A control that refuses the text keeps it; the menu stays usable.
        connect(sub, &QAction::triggered, this, [this, sub] { CatchAtEdge([&] { ReplaceText(sub); }); });
    }
    // An empty list still gets one item, so the submenu never opens blank.
    if (word.suggestions.isEmpty())
        word.menu->addAction(texts::NoSuggestions);
}

void TSpellCheckInfo::SuggestionsReady(const QString& word, const QStringList& suggestions)
{
    // They come one word at a time: a submenu already made gets them at
    // once, in place of its placeholder.
    for (QAction* item : FWordMenus.values(word)) {
        // Entries already known are skipped, so a second delivery for the same word does not
        // overwrite them.
        TWordItem& known = FWordItems[item];
        if (known.known)
            continue;
        known.known = true;
        known.suggestions = suggestions;
        // Without a submenu yet, the suggestions are only stored and are used when the submenu
        // first shows.
        if (known.menu)
            FillWordMenu(item);
    }
}

void TSpellCheckInfo::ReplaceText(QObject* Sender)
{
    auto* action = qobject_cast<QAction*>(Sender);
    if (!action || !FReplaceList.contains(action))
        return;
    const TObjRecord record = FReplaceList.value(action);
    // Nothing happens when there is no resolver or the resolver returns null for a control that
    // has gone.
    QObject* control = FResolver ? FResolver(record.index) : nullptr;
    if (!control)
        return;
    ReplaceWordInControl(control, record.Mistake, record.Correct);
    // The Shift release is posted, so the control receives it after this handler has returned.
    QCoreApplication::postEvent(control, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier));
}

void TSpellCheckInfo::Repaint()
{
    CopyParentCanvas();
}

void TSpellCheckInfo::CopyParentCanvas()
{
    QWidget* form = parentWidget();
    if (!form || FParentBmp.isNull())
        return;
    const bool wasVisible = isVisibleTo(form);
    hide();
    // The frame hides before the grab so that its own pixels are not captured, and shows again
    // only if it was visible to the form.
    const QImage image = form->grab().toImage().convertToFormat(QImage::Format_RGB888);
    if (wasVisible)
        show();
    const qreal dpr = image.devicePixelRatio();
    // Widget coordinates are scaled to image pixels. At ratio 2, a 60 by 30 frame at (100, 10)
    // reads a 120 by 60 source starting at (202, 18).
    const QRect source(QPoint(qRound((x() + 1) * dpr), qRound((y() - 1) * dpr)), size() * dpr);
    QImage copied(size(), QImage::Format_RGB888);
    // The window colour fills any part of the frame that the source rectangle does not cover.
    copied.fill(palette().color(QPalette::Window));
    QPainter painter(&copied);
    painter.drawImage(QRect(QPoint(0, 0), size()), image, source);
    painter.end();
    FParentBmp = copied;
    update();
}

void TSpellCheckInfo::BlendBitmap(QImage& source, QImage& target, int alpha, QSize area)
{
    if (source.format() != QImage::Format_RGB888)
        source = source.convertToFormat(QImage::Format_RGB888);
    if (target.format() != QImage::Format_RGB888)
        target = target.convertToFormat(QImage::Format_RGB888);
    // Each byte becomes a*s + (1-a)*t. For example, alpha 128 with s 0 and t 255 gives 0.498 * 255
    // = 127.
    const double a = alpha / 255.0;
    // Only the area common to the requested size and both images is blended.
    const int rows = qMin(area.height(), qMin(source.height(), target.height()));
    const int cols = qMin(area.width(), qMin(source.width(), target.width()));
    for (int row = 0; row < rows; ++row) {
        const uchar* s = source.constScanLine(row);
        uchar* t = target.scanLine(row);
        // Three bytes per RGB888 pixel, with all channels weighted alike; any row padding past
        // cols*3 bytes is left alone.
        for (int i = 0; i < cols * 3; ++i)
            t[i] = uchar(std::nearbyint(a * s[i] + (1.0 - a) * t[i])); // default rounding: ties to even
    }
}

void TSpellCheckInfo::paintEvent(QPaintEvent*)
{
    // Own painting first, then the background mixed in; the buttons draw
    // their pictures on top at full strength.
    FSelfBmp.fill(kOwnColour);
    // The grabbed background is mixed into the freshly filled own colour at kAlpha.
    BlendBitmap(FParentBmp, FSelfBmp, kAlpha, size());
    QPainter painter(this);
    painter.drawImage(0, 0, FSelfBmp);
}

bool TSpellCheckInfo::eventFilter(QObject* watched, QEvent* event)
{
    bool handled = false;
    // Only a true result from FilterEvent consumes the event; if FilterEvent throws, handled stays
    // false.
    CatchAtEdge([&] { handled = FilterEvent(watched, event); });
    return handled || QFrame::eventFilter(watched, event);
}

bool TSpellCheckInfo::FilterEvent(QObject* watched, QEvent* event)
{
    // On a parent resize the frame keeps its right margin, and false lets the parent handle the
    // resize as usual.
    if (watched == parentWidget() && event->type() == QEvent::Resize && FRightMargin >= 0) {
        move(parentWidget()->width() - FRightMargin, y());
        return false;
    }
    auto* button = qobject_cast<QToolButton*>(watched);
    // dynamic_cast is used because QMouseEvent is not a QObject, so qobject_cast cannot test it.
    auto* mouse = dynamic_cast<QMouseEvent*>(event);
    // Press, move and release on the pictures are consumed, so the pictures act as drag handles
    // rather than buttons.
    if (button && mouse && (button == FSpellOk || button == FSpellNOk)) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            DragDropBtnMouseDown(button, mouse->globalPosition().toPoint());
            return true;
        case QEvent::MouseMove:
            if (FDragging && parentWidget()) {
                QPoint to = FDragOrigin + mouse->globalPosition().toPoint() - FDragStart;
                // The frame is kept inside the parent; qMax(0, ...) pins it at 0 when the parent
                // is smaller than the frame.
                to.setX(qBound(0, to.x(), qMax(0, parentWidget()->width() - width())));
                to.setY(qBound(0, to.y(), qMax(0, parentWidget()->height() - height())));
                move(to);
            }
            return true;
        case QEvent::MouseButtonRelease:
            DragDropBtnMouseUp(button);
            return true;
        default:
            break;
        }
    }
    return false;
}

void TSpellCheckInfo::DragDropBtnMouseDown(QToolButton* button, const QPoint& globalPos)
{
    FDragging = true;
    FDragStart = globalPos;
    FDragOrigin = pos();
    button->setCursor(Qt::SizeAllCursor);
}

void TSpellCheckInfo::DragDropBtnMouseUp(QToolButton* button)
{
    // It counts as moved only when the frame ends somewhere other than where the drag began.
    const bool moved = FDragging && pos() != FDragOrigin;
    FDragging = false;
    button->setDown(false);
    button->unsetCursor();
    if (moved && parentWidget())
        FRightMargin = parentWidget()->width() - x();
    // The background is grabbed again for the frame's new spot.
    CopyParentCanvas();
}

void TSpellCheckInfo::ResolveListShowerClick()
{
    PopupMenuAt(QCursor::pos());
}

void TSpellCheckInfo::PopupMenuAt(const QPoint& globalPos)
{
    MakeSubmenus(); // their arrows count in the menu's width
    // The menu opens with its right edge at the point: at x 900 with a 200-pixel-wide menu it
    // opens at x 700.
    FMenu->popup(globalPos - QPoint(FMenu->sizeHint().width(), 0));
}

void TSpellCheckInfo::RenderTimerTimer()
{
    CopyParentCanvas();
}

} // namespace orthova
