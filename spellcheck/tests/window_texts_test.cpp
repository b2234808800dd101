// Orthova's windows show their texts whole: the control selection dialog and
// the overlay's menu of mistakes with each word's suggestions open. Runs at
// several Qt scale factors (see CMakeLists.txt).
#include "spellcheck/widgets/OrthovaDlg.h"
#include "spellcheck/widgets/SpellCheckInfo.h"
#include "tools/testkit/widgets/WindowTexts.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace orthova;

TEST(WindowTexts, ControlSelectionDialog)
{
    // The first list holds every name and the second the preselected ones; the long middle name
    // tests text that may be clipped.
    TOrthovaDlg dialog;
    dialog.SetControls({"Edit1", "edtPaymentPurpose", "memComment"}, {"Edit1"});
    ShowAndSettle(&dialog);
    EXPECT_TRUE(DrawnAtRequestedScale(&dialog));
    EXPECT_TRUE(ShowsWholeTexts(QStringLiteral("control selection dialog"), &dialog));
}

TEST(WindowTexts, OverlayMenuWithEveryWordOpen)
{
    QWidget form;
    form.resize(400, 300);
    auto* edit = new QLineEdit(&form);
    edit->setGeometry(10, 40, 300, 24);
    auto* info = new TSpellCheckInfo(&form);
    // The overlay sits 24 pixels from the form's right edge, as in the overlay tests.
    info->move(form.width() - TSpellCheckInfo::kWidth - 24, 5);
    info->AnchorTopRight();
    TTrackerMap trackers;
    trackers[0] = std::make_unique<TControlTracker>();
    // Three words: a long one with two long suggestions, one with three, and one with none, which
    // still gets its own submenu.
    trackers[0]->AddIncorrect("достопримечательнсти", {"достопримечательности", "достопримечательность"});
    trackers[0]->AddIncorrect("teh", {"the", "tea", "ten"});
    trackers[0]->AddIncorrect("жжжжжж", {});
    ShowAndSettle(&form);
    info->InplaceList(nullptr, trackers);
    QApplication::processEvents();
    EXPECT_TRUE(DrawnAtRequestedScale(&form));
    EXPECT_TRUE(ShowsWholeTexts(QStringLiteral("form with the overlay"), &form));

    QToolButton* arrow = info->ResolveListShower();
    // The menu pops up at the bottom-right corner of the list button, and showing it creates the
    // word submenus.
    info->PopupMenuAt(arrow->mapToGlobal(QPoint(arrow->width(), arrow->height())));
    QApplication::processEvents();
    QMenu* menu = info->Menu();
    ASSERT_TRUE(menu->isVisible());
    EXPECT_TRUE(ShowsWholeTexts(QStringLiteral("overlay menu"), &form));
    int opened = 0;
    for (QAction* word : menu->actions()) {
        if (!word->menu())
            continue;
        // Each submenu opens beside its item's top-right corner, so its suggestions are filled in
        // and drawn together with the menu.
        word->menu()->popup(menu->mapToGlobal(menu->actionGeometry(word).topRight()));
        QApplication::processEvents();
        // Both open: the word's menu is walked from the menu above it.
        ASSERT_TRUE(word->menu()->isVisible());
        ASSERT_TRUE(menu->isVisible());
        EXPECT_TRUE(ShowsWholeTexts(QStringLiteral("overlay menu, \"%1\" open").arg(word->text()), &form));
        word->menu()->hide();
        ++opened;
    }
    // Every one of the three words, including the one with no suggestions, must have had a
    // submenu.
    EXPECT_EQ(opened, 3);
    menu->hide();
}
