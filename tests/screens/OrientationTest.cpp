/*
 * Checks the orientations that AppLaunch::supportedInterfaceOrientations reports for a root
 * navigation controller as different screens are presented over it. It also checks that the home
 * screen's notification observers register only once, go quiet once removed, and do no harm after
 * the screen is gone. SetUp builds a fresh window and root for each test and swaps the video
 * playback factory for one that returns null. TearDown puts the previous factory back, so each
 * test runs between that pair. present dismisses whatever the root showed before presenting the
 * next screen, so each check sees a single presented screen.
 */
#include "../ui/UiTestSupport.h"
#include "screens/AppLaunch.h"
#include "screens/MyHomeViewController.h"
#include "ui/NavigationController.h"
#include "viewers/MyImageViewController.h"
#include "viewers/MyVideo.h"
#include "viewers/MyVideoViewController.h"
#include "viewers/VideoPlayback.h"
#include "viewers/reader/ReaderDocument.h"
#include "viewers/reader/ReaderViewController.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

// The rule goes by class (and subclass): the real viewers, and stand-ins for the others.
// The real reader screen on a file that only looks like a PDF.
class StandInReader : public ReaderViewController {
public:
    // The base constructor gets the document from the static helper. The helper first writes a
    // file that starts with a PDF header into the temp directory and then opens it, and every
    // construction rewrites that same file.
    StandInReader() : ReaderViewController(document()) {}
    static std::shared_ptr<ReaderDocument> document() {
        const auto file = std::filesystem::temp_directory_path() / "orientation-reader.pdf";
        std::ofstream(file, std::ios::binary) << "%PDF-1.4\n";
        return ReaderDocument::withDocumentFilePath(file, "");
    }
};
class ZoomingImageViewer : public MyImageViewController {
    Q_OBJECT
public:
    // An image viewer subclass built on an empty image, so the rule is also checked for a subclass
    // and not only the viewer class itself.
    ZoomingImageViewer() : MyImageViewController(QImage()) {}
};
// A plain screen with no viewer in its class chain, used below as a host that presents the reader
// itself.
class PdfHostViewController : public ui::ViewController {
    Q_OBJECT
};

namespace {

using ui::NavigationController;
using ui::ViewController;
// The two expected answers: kPortrait while no viewer counts, kRotating while one does.
constexpr unsigned kPortrait = 2, kRotating = 26;

class OrientationTest : public ui_test::UiTest {
protected:
    void SetUp() override {
        root = std::make_shared<NavigationController>(std::make_shared<ViewController>());
        window.setRootViewController(root);
        window.makeKeyAndVisible();
        // The video player plays nothing here.
        previousPlayback = viewers::VideoPlayback::setFactory([](const QUrl&) { return nullptr; });
    }
    void TearDown() override { viewers::VideoPlayback::setFactory(previousPlayback); }
    // Asks the rule about the root as it stands after the last present or dismiss.
    unsigned answer() { return AppLaunch::supportedInterfaceOrientations(root.get()); }
    void present(std::shared_ptr<ViewController> vc) {
        // Dismissing first, without animation, leaves nothing over the root, so each present
        // starts clean.
        root->dismissViewControllerAnimated(false);
        root->presentViewController(std::move(vc), false);
    }
    // Pushes a new T over a plain first screen. The test then checks that the rule looks at the
    // top of a presented navigation stack: a reader on top rotates, a plain screen does not.
    template <class T> static std::shared_ptr<NavigationController> navWithTop() {
        auto nav = std::make_shared<NavigationController>(std::make_shared<ViewController>());
        nav->pushViewController(std::make_shared<T>(), false);
        return nav;
    }

    ui::Window window;
    std::shared_ptr<NavigationController> root;
    viewers::VideoPlayback::Factory previousPlayback;
};

TEST_F(OrientationTest, OnlyPresentedViewersRotate) {
    EXPECT_EQ(answer(), kPortrait);
    present(std::make_shared<MyImageViewController>(QImage()));
    EXPECT_EQ(answer(), kRotating);
    present(std::make_shared<ZoomingImageViewer>());
    EXPECT_EQ(answer(), kRotating);
    present(std::make_shared<MyVideoViewController>(MyVideo()));
    EXPECT_EQ(answer(), kRotating);
    present(navWithTop<StandInReader>());
    EXPECT_EQ(answer(), kRotating);
    present(std::make_shared<ViewController>());
    EXPECT_EQ(answer(), kPortrait);
    present(navWithTop<ViewController>());
    EXPECT_EQ(answer(), kPortrait);

    // A presented navigation controller whose top screen presents a video player.
    auto nav = navWithTop<ViewController>();
    present(nav);
    // Here the video player is presented by the navigation controller's top screen rather than by
    // the root, and the answer is still rotating.
    nav->topViewController()->presentViewController(
        std::make_shared<MyVideoViewController>(MyVideo()), false);
    EXPECT_EQ(answer(), kRotating);

    // The reader presented by a host screen: the root presents the host, so portrait.
    auto host = std::make_shared<PdfHostViewController>();
    present(host);
    // This reader sits one level further from the root, presented by the host. Unlike the video
    // case above, the answer stays portrait.
    host->presentViewController(std::make_shared<StandInReader>(), false);
    EXPECT_EQ(answer(), kPortrait);
}

TEST_F(OrientationTest, WindowFollowsTheRuleWhenAViewerCloses) {
    // The window takes its allowed orientations from the same rule, read from the current root.
    window.setSupportedOrientationsProvider([this] { return answer(); });
    present(std::make_shared<MyImageViewController>(QImage()));
    // The image viewer is up, so rotating is allowed and the window turns to landscape.
    window.rotate();
    EXPECT_TRUE(window.isLandscape());
    root->dismissViewControllerAnimated(false);
    // With the viewer dismissed the rule answers portrait and the window turns back.
    EXPECT_FALSE(window.isLandscape());
}

class ObserversTest : public ui_test::UiTest {};

TEST_F(ObserversTest, RegisteringTwiceLeavesNoObserverBehind) {
    // Without its view loaded the screen starts no services: the only main-loop work is its own.
    auto home = std::make_shared<MyHomeViewController>();
    // A second addObservers must not add a second registration: one post below must queue exactly
    // one main-loop task.
    home->addObservers();
    home->addObservers();
    auto& center = *platform::current().notifications;
    center.post("EVENT_CONSTANTS_UPDATED");
    EXPECT_EQ(loop().runPending(), 1u); // one refresh hop, not two
    // After removal, neither event queues anything.
    home->removeObservers();
    center.post("EVENT_CONSTANTS_ADDED");
    center.post("EVENT_CONSTANTS_UPDATED");
    EXPECT_EQ(loop().runPending(), 0u);
}

TEST_F(ObserversTest, ACallbackArrivingAfterTheScreenIsGoneDoesNothing) {
    auto home = std::make_shared<MyHomeViewController>();
    home->addObservers();
    platform::current().notifications->post("EVENT_CONSTANTS_ADDED");
    // The screen is destroyed before its queued hop runs. The hop still runs once and must find
    // nothing to act on.
    home.reset();
    EXPECT_EQ(loop().runPending(), 1u); // the hop runs and finds no screen
}

} // namespace

#include "OrientationTest.moc"
