#pragma once
// Small pieces shared by the windows of this folder: fonts, scaling, text
// measurement, screen areas, the drawn pictures.

#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QRect>
#include <QString>

class QWidget;

// The dialog font (stands in for the system's icon-title font); a face with
// Cyrillic glyphs.
QFont UiFont(int pointSize = 9);

// n scaled from the 120 pixels per inch base to the widget's logical DPI.
int Scale(const QWidget* widget, int n);
// n scaled from a design at designDpi to the widget's logical DPI.
int ScaleFrom(const QWidget* widget, int n, int designDpi);

// Bounding rectangle of text in font: width 0 keeps each line at its natural
// length; a width above 0 also wraps at word boundaries at that width.
QRect Measure(const QFont& font, const QString& text, int width);

// Whole screen and its work area (the screen without panels).
QRect ScreenRect();
QRect WorkArea();
// Width of a vertical scroll bar.
int ScrollBarExtent();

// Pictures drawn by the project (Qt resources).
QPixmap SvgPixmap(const QString& resource, int size);
QIcon RedTriangleIcon();
QIcon YellowTriangleIcon();
QPixmap NetworkPixmap(int size = 32);
