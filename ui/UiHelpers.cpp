/*
 * Scales design pixels to a widget's logical DPI, measures wrapped text with QTextLayout, reads
 * the primary screen's geometry with fallbacks, and renders SVG resources to square pixmaps.
 */
#include "ui/UiHelpers.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QSvgRenderer>
#include <QTextLayout>
#include <QWidget>
#include <cmath>

QFont UiFont(int pointSize)
{
    QFont font(QStringLiteral("DejaVu Sans"), pointSize);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

int ScaleFrom(const QWidget* widget, int n, int designDpi)
{
    // A null widget counts as 96 DPI, so Scale(nullptr, 120) gives 96.
    const int dpi = widget ? widget->logicalDpiX() : 96;
    // Rounds to the nearest pixel instead of truncating: 7 at 120 to 96 DPI is 5.6, which gives 6.
    return int(std::lround(double(n) * dpi / designDpi));
}

int Scale(const QWidget* widget, int n)
{
    return ScaleFrom(widget, n, 120);
}

QRect Measure(const QFont& font, const QString& text, int width)
{
    const QFontMetrics fm(font);
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // Empty text still measures one line high, with zero width.
    if (shown.isEmpty())
        return QRect(0, 0, 0, fm.lineSpacing());
    int lines = 0;
    qreal widest = 0;
    QTextOption option;
    option.setWrapMode(width > 0 ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    // Each paragraph wrapped as the text boxes wrap it: at word boundaries,
    // and inside a word only when the word alone is too wide.
    for (const QString& paragraph : shown.split(QLatin1Char('\n'))) {
        QTextLayout layout(paragraph, font);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // A width of 0 turns wrapping off, and the huge line width keeps each paragraph on one
            // line.
            line.setLineWidth(width > 0 ? width : 1000000);
            widest = qMax(widest, line.naturalTextWidth());
            ++lines;
        }
        layout.endLayout();
    }
    // Height is line count times line spacing; for example, three wrapped lines at spacing 15 give
    // 45.
    return QRect(0, 0, int(std::ceil(widest)), qMax(1, lines) * fm.lineSpacing());
}

static QScreen* Screen()
{
    return QGuiApplication::primaryScreen();
}

QRect ScreenRect()
{
    QScreen* s = Screen();
    // With no screen available, a 1024×768 rectangle stands in.
    return s ? s->geometry() : QRect(0, 0, 1024, 768);
}

QRect WorkArea()
{
    QScreen* s = Screen();
    return s ? s->availableGeometry() : ScreenRect();
}

int ScrollBarExtent()
{
    return QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
}

QPixmap SvgPixmap(const QString& resource, int size)
{
    // The canvas is square and transparent, and the SVG is drawn across the whole pixmap.
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(resource);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    return pixmap;
}

QIcon RedTriangleIcon()
{
    return QIcon(SvgPixmap(QStringLiteral(":/ui/icons/triangle_red.svg"), 24));
}

QIcon YellowTriangleIcon()
{
    return QIcon(SvgPixmap(QStringLiteral(":/ui/icons/triangle_yellow.svg"), 24));
}

QPixmap NetworkPixmap(int size)
{
    return SvgPixmap(QStringLiteral(":/ui/icons/network.svg"), size);
}
