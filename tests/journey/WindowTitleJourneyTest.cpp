// The window is titled as the screen the user sees, then the app's one name, as the desktop's
// title bar and task switcher show it: the launch and the home are the app itself.
#include "JourneySupport.h"
#include "ui/TableView.h"
#include "ui/TableViewCell.h"
#include "ui/Window.h"

namespace journey {
namespace {

class WindowTitleJourney : public JourneyTest {};

TEST_F(WindowTitleJourney, TheWindowIsTitledAsItsScreenThenTheApp) {
    startApp();
    EXPECT_EQ(window()->windowTitle(), "Catalogo ECM");

    ASSERT_TRUE(tap("Corsi FAD"));
    ASSERT_TRUE(eventually([&] { return table() && !table()->visibleCells().empty(); }));
    EXPECT_EQ(window()->windowTitle(), "Corsi FAD \u2014 Catalogo ECM");
    EXPECT_EQ(table()->accessibleName(), "Corsi FAD") << "the list is named as its window";

    ASSERT_TRUE(tapNamed("backButton"));
    ASSERT_TRUE(waitForTitle("Catalogo ECM"));
    EXPECT_EQ(window()->windowTitle(), "Catalogo ECM");

    ASSERT_TRUE(tap("Info"));
    ASSERT_TRUE(waitForTitle("Informazioni"));
    EXPECT_EQ(window()->windowTitle(), "Informazioni \u2014 Catalogo ECM");
    ASSERT_TRUE(tapRow("Contatti"));
    ASSERT_TRUE(waitForTitle("Contatti"));
    EXPECT_EQ(window()->windowTitle(), "Contatti \u2014 Catalogo ECM");
}

} // namespace
} // namespace journey
