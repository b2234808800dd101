/*
 * Draws its text as word-wrapped lines fitted to the widget's current size. The last line that
 * fits takes all the remaining text and is elided. Nothing is cached: each paint recomputes the
 * lines, so a resize reflows the text by itself.
 */
#include "ui/ElidedLabel.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>

TElidedLabel::TElidedLabel(QWidget* parent) : QWidget(parent) {}

void TElidedLabel::setText(const QString& text)
{
    // Equal text skips the repaint.
    if (text == FText)
        return;
    FText = text;
    update();
}

QStringList TElidedLabel::VisibleLines() const
{
    QStringList lines;
    const QFontMetrics fm(font());
    const int width = qMax(1, this->width());
    // Lines that fit the height, never fewer than one. For example, a height of 50 with a spacing
    // of 16 gives 3.
    const int maxLines = qMax(1, height() / fm.lineSpacing());
    QString text = FText;
    // Makes explicit newlines forced breaks inside QTextLayout.
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(text, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // On the last allowed line, all the text from here on is joined with spaces and elided to
        // the width. When the layout would have broken it, an ellipsis is appended before eliding,
        // so it shows even if the joined text fits.
        if (lines.size() == maxLines - 1) {
            const QString rest = text.mid(line.textStart());
            // The rest fits on this last line only without further breaks.
            layout.endLayout();
            QString last = rest;
            last.replace(QChar::LineSeparator, QLatin1Char(' '));
            const bool more = line.textStart() + line.textLength() < text.size();
            lines << (more ? fm.elidedText(last + QStringLiteral("…"), Qt::ElideRight, width)
                           : fm.elidedText(last, Qt::ElideRight, width));
            return lines;
        }
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

void TElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    const QFontMetrics fm(font());
    const QStringList lines = VisibleLines();
    // Centres the block vertically: 3 lines of 16 in a height of 50 start at y = 1.
    int y = (height() - int(lines.size()) * fm.lineSpacing()) / 2;
    for (const QString& line : lines) {
        painter.drawText(QRect(0, y, width(), fm.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += fm.lineSpacing();
    }
}
