// Screens asked for while another is presented come in the order they were asked for, also when
// the completion of a dismissal asks for one more.
#include "UiTestSupport.h"
#include "ui/NavigationController.h"
#include "ui/Window.h"

#include <gtest/gtest.h>

namespace {

// A plain view controller that carries a name, so the test can tell which screen is presented by
// comparing strings.
class NamedPresentable : public ui::ViewController {
public:
    explicit NamedPresentable(std::string name) : name(std::move(name)) {}
    std::string name;
};

class PresentationOrderTest : public ui_test::UiTest {
protected:
    void SetUp() override {
        // Every presentation and dismissal in these tests goes through this controller, whose root
        // is a plain unnamed view controller.
        nav = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
        window.setRootViewController(nav);
        window.makeKeyAndVisible();
    }
    // Keeps a shared_ptr to each screen in made, so every screen stays alive until the fixture
    // ends, whether or not it is still queued.
    std::shared_ptr<NamedPresentable> make(const std::string& name) {
        auto s = std::make_shared<NamedPresentable>(name);
        made.push_back(s);
        return s;
    }
    // Answers "nothing" both when no screen is presented and when the presented one is not a
    // NamedPresentable.
    std::string presented() const {
        auto p = std::dynamic_pointer_cast<NamedPresentable>(nav->presentedViewController());
        return p ? p->name : "nothing";
    }
    // Dismisses what is presented, one screen after another, noting each one seen.
    std::vector<std::string> dismissAll() {
        std::vector<std::string> seen;
        // The guard stops after ten dismissals, so a queue that never empties fails the test
        // instead of hanging it.
        for (int guard = 0; guard < 10 && nav->presentedViewController(); ++guard) {
            seen.push_back(presented());
            nav->dismissViewControllerAnimated(false);
            // Lets the next waiting screen come up before the loop checks presentedViewController
            // again.
            pump();
        }
        return seen;
    }

    ui::Window window;
    std::shared_ptr<ui::NavigationController> nav;
    std::vector<std::shared_ptr<NamedPresentable>> made;
};

// In each case only "first" shows at once while "second" and "third" wait. "late" is asked for
// either from the dismissal of "first" or from the completion of the presentation of "second".
// Both cases expect "late" after "third", behind the screens asked for before it.
TEST_F(PresentationOrderTest, ScreensAskedForFromADismissalsCompletionWaitTheirTurn) {
    struct Case {
        const char* what;
        // Presented from the completion of the first dismissal, or from the completion of the
        // presentation of the second screen.
        bool fromDismissal;
        std::vector<std::string> order;
    } cases[] = {
        {"asked for by a dismissal's completion", true, {"first", "second", "third", "late"}},
        {"asked for by a presentation's completion", false, {"first", "second", "third", "late"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        nav->presentViewController(make("first"), false);
        nav->presentViewController(make("second"), false, [&] {
            if (!c.fromDismissal) nav->presentViewController(make("late"), false);
        });
        nav->presentViewController(make("third"), false);
        ASSERT_EQ(presented(), "first");
        // Starts with "first" because dismissAll records only what comes after it.
        std::vector<std::string> seen{presented()};
        nav->dismissViewControllerAnimated(false, [&] {
            if (c.fromDismissal) nav->presentViewController(make("late"), false);
        });
        pump();
        auto rest = dismissAll();
        seen.insert(seen.end(), rest.begin(), rest.end());
        EXPECT_EQ(seen, c.order);
        // The cases share nav, so each must leave nothing presented for the next one to start
        // from.
        EXPECT_EQ(presented(), "nothing");
    }
}

TEST_F(PresentationOrderTest, WithNothingWaitingADismissalsCompletionPresentsAtOnce) {
    nav->presentViewController(make("alert"), false);
    bool shown = false;
    nav->dismissViewControllerAnimated(
        false, [&] { nav->presentViewController(make("next"), false, [&] { shown = true; }); });
    // Checked with no pump in between, so the completion of "next" ran inside
    // dismissViewControllerAnimated itself.
    EXPECT_TRUE(shown);
    EXPECT_EQ(presented(), "next");
    EXPECT_TRUE(nav->presentedViewController()->view()->isVisible());
}

} // namespace
