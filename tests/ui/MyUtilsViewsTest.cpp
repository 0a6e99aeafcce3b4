/*
 * Checks the view helpers against real widgets: each test builds a widget, calls one helper, then
 * reads sizes, palettes, graphics effects or grabbed pixels to see what it did. The fixture adds a
 * maker of one-colour images and a per-channel colour comparison with a tolerance, so that pixels
 * that went through scaling, clipping or blending still match. The system singleton and the
 * settings it reads persist between tests, so the last test puts the main menu back to null.
 */
#include "ui/MyUtilsViews.h"

#include "UiTestSupport.h"
#include "ui/ImageView.h"
#include "ui/MySystem.h"
#include "ui/NavigationController.h"
#include "ui/ShakeRotation.h"
#include "ui/TableViewCell.h"
#include "ui/ViewAdditions.h"
#include "ui/Window.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPropertyAnimation>
#include <gtest/gtest.h>
#include <numbers>

namespace {

class MyUtilsViewsTest : public ui_test::UiTest {
protected:
    // ARGB32 filled with one colour, so any grabbed pixel that lies inside the picture can be
    // compared with c.
    static QImage solid(int w, int h, QColor c) {
        QImage image(w, h, QImage::Format_ARGB32);
        image.fill(c);
        return image;
    }
    // Only red, green and blue are compared, each within the tolerance, and alpha is ignored.
    // Example: (0, 0, 250) is near blue (0, 0, 255) at the default 6, but (0, 0, 240) is not.
    static bool near(QColor a, QColor b, int tolerance = 6) {
        return std::abs(a.red() - b.red()) <= tolerance &&
               std::abs(a.green() - b.green()) <= tolerance &&
               std::abs(a.blue() - b.blue()) <= tolerance;
    }
};

TEST_F(MyUtilsViewsTest, RoundCellGeometryScalesTheRadiusWithThePicture) {
    // In every case with a picture, the expected radius is perc times the side: 0.5 × 40 = 20 and
    // 0.1 × 60 = 6. An empty picture gives 0 even with a fraction of 0.5.
    struct Case {
        QSize image;
        int dimension;
        double perc;
        double radius;
    } cases[] = {
        {{100, 50}, 40, 0.5, 20}, // a circle
        {{300, 300}, 60, 0.1, 6}, // the fraction of the picture's width, scaled to the side
        {{80, 120}, 44, 0.0, 0},  // square corners
        {{0, 0}, 44, 0.5, 0},     // no picture
    };
    // Whatever the picture's aspect, the geometry is always a square of the side asked for.
    for (const auto& c : cases) {
        auto g = MyUtilsViews::roundCellGeometry(c.image, c.dimension, c.perc);
        EXPECT_EQ(g.size, QSize(c.dimension, c.dimension));
        EXPECT_DOUBLE_EQ(g.radius, c.radius) << c.image.width() << " " << c.perc;
    }
}

TEST_F(MyUtilsViewsTest, RoundCellAndResizedImageViewShowThePictureAtTheirSize) {
    ui::TableViewCell cell;
    MyUtilsViews::setRoundCell(&cell, solid(100, 50, Qt::blue), 40, 0.5);
    ui::ImageView* view = cell.imageView();
    EXPECT_EQ(view->size(), QSize(40, 40));
    EXPECT_EQ(view->image().size(), QSize(40, 40));
    view->show();
    const QImage shot = view->grab().toImage();
    EXPECT_TRUE(near(shot.pixelColor(20, 20), Qt::blue));
    // A radius of 20 on a 40 px side makes a circle, so (1, 1) lies outside the curve and must not
    // show the picture.
    EXPECT_FALSE(near(shot.pixelColor(1, 1), Qt::blue)) << "the corner is cut off";
    ui_test::snapshot(view, "myutils-round-cell");

    ui::ImageView plain;
    // The scale factors are 3 across and 6 down, so an equal size can only come from stretching
    // each axis on its own.
    MyUtilsViews::setResizedImageView(&plain, solid(30, 10, Qt::red), 90, 60);
    EXPECT_EQ(plain.size(), QSize(90, 60));
    EXPECT_EQ(plain.image().size(), QSize(90, 60)) << "stretched, not fitted";
    plain.show();
    EXPECT_TRUE(near(plain.grab().toImage().pixelColor(2, 2), Qt::red));
}

TEST_F(MyUtilsViewsTest, TitleHeaderGradientAndBarColour) {
    auto header = MyUtilsViews::getTableViewTitle("Prossimi corsi");
    auto* label = header->findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "Prossimi corsi");
    EXPECT_EQ(label->geometry(), QRect(18, 8, 320, 18));
    EXPECT_EQ(label->font().family(), "Exo-Rg");
    EXPECT_EQ(label->font().pixelSize(), 18);
    // The palette is read after polishing, so that any styling applied at polish time is included.
    label->ensurePolished();
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor("#555555"));

    QWidget view;
    view.resize(100, 200);
    auto* front = new QLabel("sopra", &view);
    front->setGeometry(0, 90, 100, 20);
    // The label is created before the layer, so index 0 among the children shows that the layer
    // was put beneath the widgets already there.
    QWidget* layer = MyUtilsViews::setBackgroundGradientToView(&view, Qt::white, Qt::black);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(view.children().indexOf(layer), 0) << "below everything else";
    view.resize(100, 300);
    view.show();
    pump();
    EXPECT_EQ(layer->geometry(), QRect(0, 0, 100, 300)) << "follows the view";
    const QImage shot = view.grab().toImage();
    EXPECT_TRUE(near(shot.pixelColor(5, 1), Qt::white, 10));
    EXPECT_TRUE(near(shot.pixelColor(5, 298), Qt::black, 10));
    // Halfway down a 300 px gradient from white to black is about 128 grey, which shows that the
    // gradient follows the resize from 200 to 300.
    EXPECT_TRUE(near(shot.pixelColor(5, 150), QColor(128, 128, 128), 10));

    auto nav = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
    QWidget* bar = nav->view()->findChild<QWidget*>("navigationBar");
    ASSERT_NE(bar, nullptr);
    // The colour is given with alpha 80. The bar must still draw it fully opaque, and the system
    // records the same RGB (0x2b, 0x64, 0xb0 is 43, 100, 176).
    MyUtilsViews::changeNavigationBarColor(QColor(43, 100, 176, 80), nav.get());
    bar->resize(200, 44);
    bar->show();
    EXPECT_EQ(bar->grab().toImage().pixelColor(2, 2), QColor(43, 100, 176))
        << "opaque, not translucent";
    EXPECT_EQ(MySystem::instance().getNavigationBarColor(), QColor(0x2b, 0x64, 0xb0));
}

TEST_F(MyUtilsViewsTest, DeviceOrientationTurnsTheKeyWindowWhenAllowed) {
    ui::Window window;
    unsigned allowed = ui::OrientationAllButUpsideDown;
    // The provider reads allowed by reference on each call, so changing allowed later in the test
    // takes effect without registering it again.
    window.setSupportedOrientationsProvider([&] { return allowed; });
    window.makeKeyAndVisible();
    const QSize portrait = window.size();
    MyUtilsViews::deviceSetOrientation(ui::OrientationLandscapeLeft);
    EXPECT_TRUE(window.isLandscape());
    EXPECT_EQ(window.size(), portrait.transposed());
    MyUtilsViews::deviceSetOrientation(ui::OrientationLandscapeRight);
    EXPECT_TRUE(window.isLandscape()) << "already landscape";
    MyUtilsViews::deviceSetOrientation(ui::OrientationPortrait);
    EXPECT_FALSE(window.isLandscape());
    EXPECT_EQ(window.size(), portrait);
    allowed = ui::OrientationPortrait;
    // Only portrait is allowed here, so the landscape request is ignored and the window stays
    // portrait.
    MyUtilsViews::deviceSetOrientation(ui::OrientationLandscapeLeft);
    EXPECT_FALSE(window.isLandscape()) << "the screens allow portrait only";
}

TEST_F(MyUtilsViewsTest, FadeOutAndTheShakesTurn) {
    QWidget view;
    view.resize(40, 40);
    view.show();
    MyUtilsViews::fadeOut(&view, 0.05);
    auto* opacity = qobject_cast<QGraphicsOpacityEffect*>(view.graphicsEffect());
    ASSERT_NE(opacity, nullptr);
    // The 0.05 s fade ends at opacity 0, but the widget itself must stay visible.
    EXPECT_TRUE(qt_test::waitUntil([&] { return opacity->opacity() == 0.0; }));
    EXPECT_TRUE(view.isVisible()) << "faded, not hidden";

    QWidget icon;
    icon.resize(40, 40);
    icon.move(10, 10);
    icon.show();
    ui::startShaking(&icon);
    auto* turn = icon.findChild<QPropertyAnimation*>("iconShakeR");
    ASSERT_NE(turn, nullptr);
    EXPECT_NE(icon.findChild<QPropertyAnimation*>("iconShakeY"), nullptr);
    EXPECT_EQ(turn->duration(), 200) << "0.1 s each way";
    EXPECT_EQ(turn->loopCount(), -1);
    // The turn swings between +π/128 and −π/128 radians (about 1.4°), taking 100 ms each way and
    // looping forever (−1).
    EXPECT_DOUBLE_EQ(turn->keyValueAt(0).toDouble(), std::numbers::pi / 128);
    EXPECT_DOUBLE_EQ(turn->keyValueAt(0.5).toDouble(), -std::numbers::pi / 128);
    auto* effect = qobject_cast<ui::RotationEffect*>(icon.graphicsEffect());
    ASSERT_NE(effect, nullptr);
    EXPECT_TRUE(qt_test::waitUntil([&] { return effect->angle() != 0.0; })) << "it turns";
    EXPECT_LE(std::abs(effect->angle()), std::numbers::pi / 128 + 1e-9);
    // The turned drawing covers the corners the turn sweeps.
    const QRectF area(0, 0, 40, 40);
    // A rotated drawing reaches past its own rectangle, so the effect must report a bounding rect
    // that contains the whole area.
    EXPECT_TRUE(effect->boundingRectFor(area).contains(area));

    ui::stopShaking(&icon);
    pump();
    EXPECT_EQ(icon.graphicsEffect(), nullptr) << "drawn straight again";
    // The vertical shake may have moved the icon, so stopping must put it back where it was.
    EXPECT_EQ(icon.pos(), QPoint(10, 10));

    // A view that is fading keeps its fade and does not turn.
    ui::startShaking(&view);
    // A widget holds one graphics effect at a time. Shaking must leave the opacity effect in place
    // rather than replace it, and stopping must not remove it.
    EXPECT_EQ(view.graphicsEffect(), opacity);
    ui::stopShaking(&view);
    EXPECT_EQ(view.graphicsEffect(), opacity);
}

TEST_F(MyUtilsViewsTest, SystemKeepsOneDeviceUuidInSettings) {
    auto& system = MySystem::instance();
    EXPECT_EQ(&system, &MySystem::instance());
    EXPECT_FALSE(system.withLateralMenu());
    const std::string uuid = system.getDeviceUUID();
    // 36 characters is the textual UUID form with hyphens.
    EXPECT_EQ(uuid.size(), 36u);
    EXPECT_EQ(system.getDeviceUUID(), uuid);
    EXPECT_EQ(platform::current().settings->string(MySystem::kDeviceUuidKey), uuid);
    platform::current().settings->setString(MySystem::kDeviceUuidKey, "STORED-UUID");
    // The value is read back from the settings on each call, so overwriting the stored key changes
    // what is returned.
    EXPECT_EQ(system.getDeviceUUID(), "STORED-UUID");

    auto menu = std::make_shared<ui::ViewController>();
    system.setMainMenuViewController(menu);
    EXPECT_EQ(system.mainMenuViewController(), menu);
    // The singleton outlives this test, so the menu is cleared here to keep it out of later tests.
    system.setMainMenuViewController(nullptr);
}

} // namespace
