#include "ui/UiHelpers.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QSvgRenderer>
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
    const int dpi = widget ? widget->logicalDpiX() : 96;
    return int(std::lround(double(n) * dpi / designDpi));
}

int Scale(const QWidget* widget, int n)
{
    return ScaleFrom(widget, n, 120);
}

QRect Measure(const QFont& font, const QString& text, int width)
{
    const QFontMetrics fm(font);
    int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextExpandTabs;
    if (width > 0)
        flags |= Qt::TextWordWrap;
    // boundingRect only wraps inside the given rectangle; a huge width means none.
    const QRect start(0, 0, width > 0 ? width : 1 << 20, 1);
    QRect r = fm.boundingRect(start, flags, text.isEmpty() ? QStringLiteral(" ") : text);
    if (text.isEmpty())
        r.setWidth(0);
    return QRect(0, 0, r.width(), r.height());
}

static QScreen* Screen()
{
    return QGuiApplication::primaryScreen();
}

QRect ScreenRect()
{
    QScreen* s = Screen();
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

QString TrimControls(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= ' ')
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= ' ')
        --end;
    return text.mid(begin, end - begin);
}

bool DeveloperSwitch()
{
    return qgetenv("developer") == "1";
}

QString ToCrLf(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('\n') && (i == 0 || text.at(i - 1) != QLatin1Char('\r')))
            out += QLatin1Char('\r');
        out += text.at(i);
    }
    return out;
}
