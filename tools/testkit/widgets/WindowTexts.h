#pragma once
// Whether a window shows each of its texts whole. Every label, button, radio
// button, check box and group box title of the window, and every item of its
// open pop-up menus, is measured in the widget's own font and compared with
// the room the widget's style leaves for it; the text must also stay inside
// the widget's parents, stay clear of the siblings drawn over it, and the
// window must fit its screen.

#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

class QWidget;

// One line per text that is not shown whole, naming the widget (class,
// object name, text) and the two sizes, e.g.
//   QLabel lblPath "Полный путь": text 67 px wide, room 65 px (widget 65 px)
// Hidden widgets are skipped; child windows (menus, dialogs) are checked when
// they are open.
QStringList ClippedTexts(QWidget* window);

// ClippedTexts as a test assertion that names the window and the scale.
::testing::AssertionResult ShowsWholeTexts(const QString& windowName, QWidget* window);

// The window is drawn at the scale that QT_SCALE_FACTOR asks for (1 when
// unset), so runs at several scales really measure different pixels.
::testing::AssertionResult DrawnAtRequestedScale(QWidget* window);

// Shows the window and lets its layouts and posted events run.
void ShowAndSettle(QWidget* window);
