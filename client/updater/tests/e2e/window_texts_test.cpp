// The settings window shows every text whole, in the state a user first sees:
// no server reached, nothing chosen yet, the built-in list of resources.
#include "client/updater/shell/MainForm.h"
#include "client/updater/engine/UpdaterParams.h"
#include "common/ScriptedUserInterface.h"
#include "tools/testkit/widgets/WindowTexts.h"

#include <QApplication>
#include <QRadioButton>
#include <QRect>
#include <gtest/gtest.h>

namespace {

// Every test gets a fresh ScriptedUserInterface and freshly initialised updater parameters.
// TearDown clears both, so no test sees another test's state.
class SettingsWindowTexts : public ::testing::Test {
protected:
    void SetUp() override
    {
        // QApplication keeps references to argc and argv for as long as it lives, so they are
        // static. The application is made only once per process and is never deleted.
        static int argc = 1;
        static char name[] = "window_texts_test";
        static char* argv[] = {name, nullptr};
        if (!QApplication::instance())
            new QApplication(argc, argv);
        SetUserInterface(std::make_shared<ScriptedUserInterface>());
        TUpdaterParams::Init();
    }
    void TearDown() override
    {
        SetUserInterface(nullptr);
        TUpdaterParams::Free();
    }
};

// The first state of the window has no kind chosen, which CheckedKind reports as 0.
TEST_F(SettingsWindowTexts, FirstRunShowsEveryTextWhole)
{
    TMainForm form;
    ShowAndSettle(&form);
    EXPECT_TRUE(DrawnAtRequestedScale(&form));
    EXPECT_EQ(form.CheckedKind(), 0);
    EXPECT_TRUE(ShowsWholeTexts(QStringLiteral("settings window"), &form));
}

// The designed places hold; only three widths grew, for their texts.
TEST_F(SettingsWindowTexts, KeepsTheDesignedGeometryBesideThreeWiderTexts)
{
    TMainForm form;
    // Each widget is found by its object name, and its geometry is relative to its parent. The
    // list therefore records the window's layout for the font in use.
    const struct {
        const char* Name;
        QRect Geometry;
    } cases[] = {
        {"grpType", {6, 6, 292, 168}},       {"cmbShare", {8, 19, 96, 14}}, // designed 90 wide
        {"lblPath", {21, 38, 72, 13}},                                      // designed 65 wide
        {"edtPath", {98, 35, 184, 21}},      {"cmbCORBA", {8, 73, 148, 13}},    {"cmbExPathes", {8, 118, 140, 13}},
        {"lblExPathes", {20, 137, 75, 13}}, // designed 68 wide
        {"edtExPathes", {98, 134, 184, 21}}, {"grpList", {302, 6, 201, 168}},   {"lstList", {7, 18, 186, 140}},
        {"btnOK", {332, 182, 78, 20}},       {"btnCancel", {418, 182, 79, 20}},
    };
    // A missing widget ends the test at once. A wrong geometry is reported and the loop goes on.
    for (const auto& c : cases) {
        const QWidget* w = form.findChild<QWidget*>(QString::fromLatin1(c.Name));
        ASSERT_NE(w, nullptr) << c.Name;
        EXPECT_EQ(w->geometry(), c.Geometry) << c.Name;
    }
    // The window keeps a size of 507 by 206 even though three children grew wider.
    EXPECT_EQ(form.size(), QSize(507, 206));
}

TEST_F(SettingsWindowTexts, EachKindShowsEveryTextWhole)
{
    TMainForm form;
    ShowAndSettle(&form);
    // Each kind is chosen by a real click. processEvents runs the resulting updates before the
    // texts are measured.
    for (QRadioButton* kind : {form.cmbShare, form.cmbCORBA, form.cmbExPathes}) {
        kind->click();
        QApplication::processEvents();
        EXPECT_TRUE(ShowsWholeTexts(QStringLiteral("settings window with \"%1\"").arg(kind->text()), &form));
    }
}

} // namespace
