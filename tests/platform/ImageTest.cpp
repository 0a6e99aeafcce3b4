#include "platform/Image.h"

#include <gtest/gtest.h>

using platform::Image;
using Pixel = Image::Pixel;

TEST(Image, SidesOutsideTheLimitGiveTheNullImage) {
    EXPECT_TRUE(Image().isNull());
    EXPECT_TRUE(Image(0, 10).isNull());
    EXPECT_TRUE(Image(-5, 10).isNull());
    EXPECT_TRUE(Image(Image::kMaxSide + 1, 1).isNull());
    Image ok(3, 2);
    EXPECT_EQ(ok.bytes().size(), 24u);
    EXPECT_EQ(ok.pixel(2, 1), (Pixel{0, 0, 0, 0}));
    EXPECT_TRUE(ok.scaled(0, 5).isNull());
    EXPECT_TRUE(Image().scaled(5, 5).isNull());
    EXPECT_EQ(ok.scaled(3, 2), ok);
}

TEST(Image, ShrinkingAveragesTheCoveredArea) {
    // A 1-pixel checkerboard of black and white averages to mid grey at half size.
    Image board(8, 6);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            board.setPixel(x, y, (x + y) % 2 ? Pixel{255, 255, 255, 255} : Pixel{0, 0, 0, 255});
    auto half = board.scaled(4, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(half.pixel(x, y), (Pixel{128, 128, 128, 255}));

    // A third: each output pixel covers 3 source columns, one white of three.
    Image stripes(9, 1);
    for (int x = 0; x < 9; ++x)
        stripes.setPixel(x, 0, x % 3 == 0 ? Pixel{255, 0, 0, 255} : Pixel{0, 0, 0, 255});
    auto third = stripes.scaled(3, 1);
    for (int x = 0; x < 3; ++x)
        EXPECT_EQ(third.pixel(x, 0), (Pixel{85, 0, 0, 255}));

    // Fractional coverage: 3 → 2 gives the middle pixel half to each side.
    Image three(3, 1);
    three.setPixel(0, 0, {0, 0, 0, 255});
    three.setPixel(1, 0, {90, 90, 90, 255});
    three.setPixel(2, 0, {180, 180, 180, 255});
    auto two = three.scaled(2, 1);
    EXPECT_EQ(two.pixel(0, 0), (Pixel{30, 30, 30, 255}));
    EXPECT_EQ(two.pixel(1, 0), (Pixel{150, 150, 150, 255}));
}

TEST(Image, GrowingInterpolatesBetweenPixelCentres) {
    Image two(2, 1);
    two.setPixel(0, 0, {0, 0, 0, 255});
    two.setPixel(1, 0, {200, 100, 40, 255});
    auto four = two.scaled(4, 1);
    EXPECT_EQ(four.pixel(0, 0), (Pixel{0, 0, 0, 255}));    // edge pixel kept
    EXPECT_EQ(four.pixel(1, 0), (Pixel{50, 25, 10, 255})); // a quarter of the way
    EXPECT_EQ(four.pixel(2, 0), (Pixel{150, 75, 30, 255}));
    EXPECT_EQ(four.pixel(3, 0), (Pixel{200, 100, 40, 255}));
    auto tall = two.scaled(2, 5); // rows only copy
    for (int y = 0; y < 5; ++y)
        EXPECT_EQ(tall.pixel(1, y), (Pixel{200, 100, 40, 255}));
}

TEST(Image, TransparentPixelsDoNotDarkenTheEdges) {
    Image logo(2, 2);
    logo.fill({0, 0, 0, 0});
    logo.setPixel(0, 0, {255, 0, 0, 255});
    auto one = logo.scaled(1, 1);
    // A quarter covered by opaque red: red at a quarter opacity, not dark red.
    EXPECT_EQ(one.pixel(0, 0), (Pixel{255, 0, 0, 64}));
    auto up = logo.scaled(4, 4);
    EXPECT_EQ(up.pixel(1, 1).r, 255);
    EXPECT_EQ(up.pixel(1, 1).g, 0);
}

TEST(Image, LargeShrinkKeepsTheMeanColour) {
    Image photo(1000, 750);
    for (int y = 0; y < 750; ++y)
        for (int x = 0; x < 1000; ++x)
            photo.setPixel(x, y,
                           {static_cast<std::uint8_t>(x % 256),
                            static_cast<std::uint8_t>(y % 2 * 200), 100, 255});
    auto small = photo.scaled(137, 103);
    ASSERT_EQ(small.width(), 137);
    ASSERT_EQ(small.height(), 103);
    double g = 0;
    for (int y = 0; y < 103; ++y)
        for (int x = 0; x < 137; ++x) {
            g += small.pixel(x, y).g;
            EXPECT_EQ(small.pixel(x, y).b, 100);
            EXPECT_EQ(small.pixel(x, y).a, 255);
        }
    EXPECT_NEAR(g / (137 * 103), 100.0, 1.0); // alternating 0/200 rows average to 100
}
