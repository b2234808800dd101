#include "tools/testkit/widgets/WindowTexts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOption>
#include <QTextDocument>
#include <QToolButton>
#include <cmath>
#include <optional>

namespace {

// A text and the part of its widget the style draws it in.
struct TTextPlace {
    QString Text;
    QRect Room; // widget coordinates
    Qt::Alignment Align;
    int Flags = 0; // Qt::TextFlag, as the widget draws the text
    bool Rich = false;
};

QString Name(const QWidget* w, const QString& text = QString())
{
    QString name = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty())
        name += QLatin1Char(' ') + w->objectName();
    if (!text.isEmpty())
        name += QStringLiteral(" \"%1\"").arg(text);
    return name;
}

// Whole pixels a measured length covers; a hair above an integer is rounding
// noise of the layout, not a pixel more.
int Pixels(qreal length)
{
    return int(std::ceil(length - 0.01));
}

std::optional<TTextPlace> LabelPlace(QLabel* label)
{
    if (label->text().isEmpty())
        return std::nullopt;
    TTextPlace place;
    place.Text = label->text();
    place.Align = QStyle::visualAlignment(label->layoutDirection(), label->alignment());
    const int margin = label->margin();
    QRect room = label->contentsRect().adjusted(margin, margin, -margin, -margin);
    // The indent QLabel applies on the side of its alignment.
    int indent = label->indent();
    if (indent < 0)
        indent = label->frameWidth() > 0 ? label->fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2 - margin : 0;
    if (indent > 0) {
        if (place.Align & Qt::AlignLeft)
            room.setLeft(room.left() + indent);
        if (place.Align & Qt::AlignRight)
            room.setRight(room.right() - indent);
        if (place.Align & Qt::AlignTop)
            room.setTop(room.top() + indent);
        if (place.Align & Qt::AlignBottom)
            room.setBottom(room.bottom() - indent);
    }
    place.Room = room;
    place.Rich = label->textFormat() == Qt::RichText ||
                 (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
    place.Flags =
        Qt::TextExpandTabs | (label->wordWrap() ? Qt::TextWordWrap : 0) | (label->buddy() ? Qt::TextShowMnemonic : 0);
    return place;
}

QStyleOptionButton ButtonOption(QAbstractButton* button)
{
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    if (auto* push = qobject_cast<QPushButton*>(button)) {
        if (push->isFlat())
            option.features |= QStyleOptionButton::Flat;
        if (push->menu())
            option.features |= QStyleOptionButton::HasMenu;
        if (push->autoDefault())
            option.features |= QStyleOptionButton::AutoDefaultButton;
        if (push->isDefault())
            option.features |= QStyleOptionButton::DefaultButton;
    }
    return option;
}

// Push buttons, radio buttons and check boxes: the contents rectangle of
// their style, less the icon drawn beside the text.
std::optional<TTextPlace> ButtonPlace(QAbstractButton* button)
{
    if (button->text().isEmpty())
        return std::nullopt;
    const QStyleOptionButton option = ButtonOption(button);
    QStyle* style = button->style();
    TTextPlace place;
    place.Text = button->text();
    place.Flags = Qt::TextShowMnemonic;
    if (qobject_cast<QPushButton*>(button)) {
        place.Room = style->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        if (option.features & QStyleOptionButton::HasMenu)
            place.Room.setRight(place.Room.right() -
                                style->pixelMetric(QStyle::PM_MenuButtonIndicator, &option, button));
        place.Align = Qt::AlignCenter;
    } else if (qobject_cast<QRadioButton*>(button) || qobject_cast<QCheckBox*>(button)) {
        const auto element =
            qobject_cast<QRadioButton*>(button) ? QStyle::SE_RadioButtonContents : QStyle::SE_CheckBoxContents;
        place.Room = style->subElementRect(element, &option, button);
        place.Align = QStyle::visualAlignment(button->layoutDirection(), Qt::AlignLeft | Qt::AlignVCenter);
    } else {
        return std::nullopt;
    }
    if (!option.icon.isNull())
        place.Room.setLeft(place.Room.left() + option.iconSize.width() + 4);
    return place;
}

QSize TextSize(const QWidget* w, const TTextPlace& place)
{
    const bool wrap = place.Flags & Qt::TextWordWrap;
    if (place.Rich) {
        QTextDocument document;
        document.setDefaultFont(w->font());
        document.setDocumentMargin(0);
        document.setHtml(place.Text);
        if (wrap)
            document.setTextWidth(place.Room.width());
        return QSize(Pixels(document.idealWidth()), Pixels(document.size().height()));
    }
    const QFontMetricsF metrics(w->font(), w);
    if (wrap) {
        const QRectF r = metrics.boundingRect(QRectF(0, 0, qMax(1, place.Room.width()), 1e6), place.Flags, place.Text);
        return QSize(Pixels(r.width()), Pixels(r.height()));
    }
    const QSizeF s = metrics.size(place.Flags, place.Text);
    return QSize(Pixels(s.width()), Pixels(s.height()));
}

// The text's box (widget coordinates) lies inside every parent up to the
// window and under no sibling that is drawn after it.
void CheckUncovered(QWidget* window, QWidget* w, const QRect& box, const QString& name, QStringList& out)
{
    QRect r = box;
    for (QWidget* level = w; level != window && level->parentWidget(); level = level->parentWidget()) {
        QWidget* parent = level->parentWidget();
        r.translate(level->pos());
        if (!parent->rect().contains(r)) {
            const QRect shown = r & parent->rect();
            out << name + QStringLiteral(": text %1 px wide, %2 px of it inside %3 (%4 px wide)")
                              .arg(r.width())
                              .arg(shown.width())
                              .arg(Name(parent))
                              .arg(parent->width());
            return;
        }
        const QObjectList& siblings = parent->children();
        for (qsizetype i = siblings.indexOf(level) + 1; i < siblings.size(); ++i) {
            auto* sibling = qobject_cast<QWidget*>(siblings[i]);
            if (!sibling || sibling->isWindow() || !sibling->isVisibleTo(window))
                continue;
            if (sibling->geometry().intersects(r)) {
                const QRect hidden = sibling->geometry() & r;
                out << name + QStringLiteral(": text %1 px wide, %2 px of it under %3")
                                  .arg(r.width())
                                  .arg(hidden.width())
                                  .arg(Name(sibling));
                return;
            }
        }
    }
}

void CheckPlace(QWidget* window, QWidget* w, const TTextPlace& place, QStringList& out)
{
    const QSize need = TextSize(w, place);
    const QString name = Name(w, place.Text);
    if (need.width() > place.Room.width()) {
        out << name + QStringLiteral(": text %1 px wide, room %2 px (widget %3 px)")
                          .arg(need.width())
                          .arg(place.Room.width())
                          .arg(w->width());
        return;
    }
    if (need.height() > place.Room.height()) {
        out << name + QStringLiteral(": text %1 px high, room %2 px (widget %3 px)")
                          .arg(need.height())
                          .arg(place.Room.height())
                          .arg(w->height());
        return;
    }
    const QRect box = QStyle::alignedRect(w->layoutDirection(), place.Align, need, place.Room);
    CheckUncovered(window, w, box, name, out);
}

// The title as the style places it must stay inside the group box.
void CheckGroupBox(QWidget* window, QGroupBox* box, QStringList& out)
{
    if (box->title().isEmpty())
        return;
    QStyleOptionGroupBox option;
    option.initFrom(box);
    option.text = box->title();
    option.textAlignment = box->alignment();
    option.lineWidth = 1;
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    if (box->isCheckable())
        option.subControls |= QStyle::SC_GroupBoxCheckBox;
    if (box->isFlat())
        option.features |= QStyleOptionFrame::Flat;
    const QRect label = box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
    const QString name = Name(box, box->title());
    const int textWidth = Pixels(QFontMetricsF(box->font(), box).size(Qt::TextShowMnemonic, box->title()).width());
    const QRect inside = label & box->rect();
    if (inside.width() < label.width() || label.width() < textWidth) {
        out << name + QStringLiteral(": title %1 px wide, room %2 px (widget %3 px)")
                          .arg(textWidth)
                          .arg(qMin(inside.width(), label.width()))
                          .arg(box->width());
        return;
    }
    CheckUncovered(window, box, label, name, out);
}

// A tool button that shows its text needs the size its style asks for.
void CheckToolButton(QToolButton* button, QStringList& out)
{
    const bool textShown = button->toolButtonStyle() != Qt::ToolButtonIconOnly || button->icon().isNull();
    if (!textShown || button->text().isEmpty())
        return;
    const int need = button->sizeHint().width();
    if (need > button->width())
        out << Name(button, button->text()) +
                   QStringLiteral(": needs %1 px, widget %2 px").arg(need).arg(button->width());
}

// Every item's row lies within the menu's width: the menu computes each row
// from its text, so a narrower menu cuts texts off.
void CheckMenu(QMenu* menu, QStringList& out)
{
    QStyle* style = menu->style();
    const int edge = style->pixelMetric(QStyle::PM_MenuPanelWidth, nullptr, menu) +
                     style->pixelMetric(QStyle::PM_MenuHMargin, nullptr, menu);
    const QRect inside = menu->rect().adjusted(edge, 0, -edge, 0);
    for (QAction* action : menu->actions()) {
        if (action->isSeparator() || !action->isVisible() || action->text().isEmpty())
            continue;
        const QRect item = menu->actionGeometry(action);
        const int shown = qMax(0, qMin(item.right(), inside.right()) - qMax(item.left(), inside.left()) + 1);
        if (shown < item.width())
            out << Name(menu) + QStringLiteral(" item \"%1\": row %2 px wide, room %3 px (menu %4 px)")
                                    .arg(action->text())
                                    .arg(item.width())
                                    .arg(shown)
                                    .arg(menu->width());
    }
}

// A window larger than its screen, or a menu that leaves it, hides text.
void CheckScreen(QWidget* window, QStringList& out)
{
    QScreen* screen = window->screen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    const QRect frame = window->frameGeometry();
    if (qobject_cast<QMenu*>(window)) {
        if (!available.contains(frame))
            out << Name(window) + QStringLiteral(": menu %1 px wide at x %2, screen %3 px wide at x %4")
                                      .arg(frame.width())
                                      .arg(frame.x())
                                      .arg(available.width())
                                      .arg(available.x());
    } else if (frame.width() > available.width() || frame.height() > available.height()) {
        out << Name(window) + QStringLiteral(": window %1 x %2 px, screen %3 x %4 px")
                                  .arg(frame.width())
                                  .arg(frame.height())
                                  .arg(available.width())
                                  .arg(available.height());
    }
}

void CheckWidget(QWidget* window, QWidget* w, QStringList& out)
{
    if (auto* box = qobject_cast<QGroupBox*>(w)) {
        CheckGroupBox(window, box, out);
    } else if (auto* tool = qobject_cast<QToolButton*>(w)) {
        CheckToolButton(tool, out);
    } else if (auto* label = qobject_cast<QLabel*>(w)) {
        if (const auto place = LabelPlace(label))
            CheckPlace(window, w, *place, out);
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        if (const auto place = ButtonPlace(button))
            CheckPlace(window, w, *place, out);
    }
}

} // namespace

QStringList ClippedTexts(QWidget* window)
{
    QStringList out;
    if (window->isVisible())
        CheckScreen(window, out);
    if (auto* menu = qobject_cast<QMenu*>(window))
        CheckMenu(menu, out);
    QList<QWidget*> windows;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (w->isWindow()) {
            // Open pop-ups and dialogs of this window; theirs are walked from them.
            if (w->isVisible() && w->parentWidget() && w->parentWidget()->window() == window)
                windows << w;
            continue;
        }
        if (w->window() == window && w->isVisibleTo(window))
            CheckWidget(window, w, out);
    }
    for (QWidget* child : windows)
        out << ClippedTexts(child);
    return out;
}

::testing::AssertionResult ShowsWholeTexts(const QString& windowName, QWidget* window)
{
    const QStringList clipped = ClippedTexts(window);
    if (clipped.isEmpty())
        return ::testing::AssertionSuccess();
    auto result = ::testing::AssertionFailure();
    result << windowName.toStdString() << " at scale " << window->devicePixelRatioF() << " cuts texts off:";
    for (const QString& line : clipped)
        result << "\n  " << line.toStdString();
    return result;
}

::testing::AssertionResult DrawnAtRequestedScale(QWidget* window)
{
    bool given = false;
    double asked = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble(&given);
    if (!given)
        asked = 1.0;
    const double drawn = window->devicePixelRatioF();
    if (std::abs(drawn - asked) < 1e-6)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "drawn at scale " << drawn << ", QT_SCALE_FACTOR asks for " << asked;
}

void ShowAndSettle(QWidget* window)
{
    window->show();
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    if (window->layout())
        window->layout()->activate();
    QApplication::processEvents();
}
