// Pictures given as bytes are decoded and scaled off the main thread: a placeholder until they
// come, then the picture at the size it is shown at; never a picture given before to a view that
// shows something else since; at once from the cache when shown at that size before.
#include "UiTestSupport.h"
#include "ui/ImageView.h"

#include <QBuffer>
#include <QImage>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

namespace {

// A course picture as the catalogue serves it: a 768 × 432 JPEG of one colour.
QByteArray jpeg(const QColor& colour) {
    QImage image(768, 432, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes;
}

bool shows(const ui::ImageView& view, const QColor& colour) {
    if (!view.hasImage()) return false;
    const QImage& image = view.image();
    const QColor c = image.pixelColor(image.width() / 2, image.height() / 2);
    return std::abs(c.red() - colour.red()) < 24 && std::abs(c.green() - colour.green()) < 24 &&
           std::abs(c.blue() - colour.blue()) < 24;
}

class PictureLoadingTest : public ui_test::UiTest {
protected:
    static ui::ImageView* card(QWidget* parent) {
        auto* view = new ui::ImageView(parent);
        view->setContentMode(ui::ImageView::ContentMode::AspectFill);
        view->setGeometry(0, 0, 350, 197);
        return view;
    }
    QWidget window;
};

TEST_F(PictureLoadingTest, APictureComesScaledToItsViewAndThePlaceholderShowsUntilThen) {
    window.resize(390, 600);
    ui::ImageView* view = card(&window);
    // Hidden, the view waits to know the size it is shown at.
    view->loadImageData(jpeg(Qt::red));
    settle();
    EXPECT_FALSE(view->hasImage());
    window.show();
    EXPECT_FALSE(view->hasImage()) << "decoded on the main thread";
    EXPECT_TRUE(view->isLoading());
    settle();
    ASSERT_TRUE(shows(*view, Qt::red));
    EXPECT_FALSE(view->isLoading());
    const qreal ratio = view->devicePixelRatioF();
    EXPECT_GE(view->image().width(), int(view->width() * ratio));
    EXPECT_GE(view->image().height(), int(view->height() * ratio));
    EXPECT_LT(view->image().width(), 768) << "kept at full size";

    // Made larger, it keeps the picture it has until the one for its new size comes.
    view->resize(700, 394);
    EXPECT_TRUE(shows(*view, Qt::red));
    settle();
    EXPECT_GE(view->image().width(), int(700 * ratio));
}

TEST_F(PictureLoadingTest, AViewShowsOnlyThePictureLastGivenToIt) {
    window.resize(390, 600);
    ui::ImageView* view = card(&window);
    window.show();
    const struct {
        const char* what;
        std::function<void()> after;
        std::optional<QColor> shown;
    } cases[] = {
        {"another picture given before the first came",
         [&] { view->loadImageData(jpeg(Qt::blue)); }, QColor(Qt::blue)},
        {"cleared before the picture came", [&] { view->clear(); }, std::nullopt},
        {"a picture set at once before the first came",
         [&] {
             QImage green(8, 8, QImage::Format_RGB32);
             green.fill(Qt::green);
             view->setImage(green);
         },
         QColor(Qt::green)},
        {"bytes that are no picture", [&] { view->loadImageData("no picture"); }, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        view->clear();
        // A colour of its own each time, so that the cache cannot answer.
        static int shade = 0;
        view->loadImageData(jpeg(QColor(200, shade++ * 8, 0)));
        c.after();
        settle();
        if (c.shown)
            EXPECT_TRUE(shows(*view, *c.shown));
        else
            EXPECT_FALSE(view->hasImage());
        EXPECT_FALSE(view->isLoading());
    }
}

TEST_F(PictureLoadingTest, APictureScaledBeforeComesAtOnce) {
    window.resize(390, 600);
    ui::ImageView* first = card(&window);
    window.show();
    const QByteArray bytes = jpeg(QColor(20, 140, 60));
    first->loadImageData(bytes);
    settle();
    ASSERT_TRUE(first->hasImage());
    // As a card scrolled back into view, or another card of the same course.
    first->clear();
    first->loadImageData(bytes);
    EXPECT_TRUE(shows(*first, QColor(20, 140, 60)));
    ui::ImageView* second = card(&window);
    second->show();
    second->loadImageData(bytes);
    EXPECT_TRUE(shows(*second, QColor(20, 140, 60)));
    EXPECT_FALSE(second->isLoading());
}

} // namespace
