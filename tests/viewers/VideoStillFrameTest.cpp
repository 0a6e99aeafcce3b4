/*
 * Checks videoStillFrame and the MyVideo item against small videos that makeVideo writes into the
 * test's temporary folder, each second in a colour of its own, so a pixel tells which second a
 * still came from. The fixture's video() writes the file and keeps the reason in skipped_ when
 * this FFmpeg has no MPEG-4 encoder. Each test calls SKIP_WITHOUT_ENCODER right after making its
 * video, before using the file. Colours are compared loosely through near, since the encoding is
 * lossy.
 */
#include "viewers/VideoStillFrame.h"

#include "VideoMaker.h"
#include "ViewersTestSupport.h"
#include "viewers/MyVideo.h"

#include <gtest/gtest.h>

namespace {

using viewers::videoStillFrame;
using viewers_test::makeVideo;

// Close to the colour, allowing for the lossy encoding and the colour conversion.
::testing::AssertionResult near(QColor got, QColor want) {
    // Sum of the absolute channel differences, from 0 to 765; got (250,5,0) against red (255,0,0)
    // gives 5+5+0 = 10.
    int d = std::abs(got.red() - want.red()) + std::abs(got.green() - want.green()) +
            std::abs(got.blue() - want.blue());
    // The 60 allowance: (230,30,20) against red gives 25+30+20 = 75 and fails.
    if (d <= 60) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "got " << got.name().toStdString() << ", want " << want.name().toStdString();
}

class VideoStillFrameTest : public viewers_test::ViewersTest {
protected:
    // Makes the video or skips the test when this FFmpeg cannot encode one.
    std::filesystem::path video(const std::string& name, int w, int h, std::vector<QColor> colours,
                                double seconds, double turn = 0) {
        auto file = dir_ / name;
        // makeVideo answers nullopt on success, so this branch runs only when writing failed.
        if (auto error = makeVideo(file, w, h, colours, seconds, turn)) {
            // rfind from position 0 matches only a prefix; any other error fails the test without
            // stopping it, and the file path is still returned.
            if (error->rfind("no encoder", 0) == 0)
                skipped_ = *error;
            else
                ADD_FAILURE() << *error;
        }
        return file;
    }
    // Empty unless a video() call found no encoder; read by SKIP_WITHOUT_ENCODER.
    std::string skipped_;
};

#define SKIP_WITHOUT_ENCODER()                                                                     \
    if (!skipped_.empty()) GTEST_SKIP() << skipped_

TEST_F(VideoStillFrameTest, TheFrameAtOneSecondComesFromTheSecondSecond) {
    auto file = video("two.mov", 160, 120, {Qt::red, Qt::green}, 2.0);
    SKIP_WITHOUT_ENCODER();
    std::string error;
    // 425 × 355 is the largest size the still may have; the same limits are used throughout.
    QImage still = videoStillFrame(file, 1.0, QSize(425, 355), &error);
    ASSERT_FALSE(still.isNull()) << error;
    // Smaller than the limits: the size stays.
    EXPECT_EQ(still.size(), QSize(160, 120));
    EXPECT_TRUE(near(still.pixelColor(80, 60), Qt::green));
    // Just before one second the red second still shows.
    QImage before = videoStillFrame(file, 0.9, QSize(425, 355));
    EXPECT_TRUE(near(before.pixelColor(80, 60), Qt::red));
}

TEST_F(VideoStillFrameTest, LargeFramesFitWithinTheLimitsKeepingTheirShape) {
    auto file = video("large.mov", 640, 480, {Qt::blue}, 1.5);
    SKIP_WITHOUT_ENCODER();
    QImage still = videoStillFrame(file, 1.0, QSize(425, 355));
    ASSERT_FALSE(still.isNull());
    // 640 × 480 scales by min(425/640, 355/480) = 0.664, so 480 × 0.664 = 318.75 rounds to 319.
    EXPECT_EQ(still.size(), QSize(425, 319));
    EXPECT_TRUE(near(still.pixelColor(200, 150), Qt::blue));
}

TEST_F(VideoStillFrameTest, ATurnedRecordingGivesAnUprightStill) {
    auto file = video("portrait.mov", 320, 240, {Qt::red, Qt::yellow}, 1.5, 90);
    SKIP_WITHOUT_ENCODER();
    QImage still = videoStillFrame(file, 1.0, QSize(425, 355));
    ASSERT_FALSE(still.isNull());
    // 240 × 320 upright, fitted into 355 high.
    EXPECT_EQ(still.size(), QSize(240, 320));
    EXPECT_TRUE(near(still.pixelColor(120, 160), Qt::yellow));
}

TEST_F(VideoStillFrameTest, AVideoShorterThanTheTimeGivesItsLastFrame) {
    // Half a second is 15 frames; the still asked for at 1.0 s lies past the end.
    auto file = video("short.mov", 64, 48, {Qt::green}, 0.5);
    SKIP_WITHOUT_ENCODER();
    QImage still = videoStillFrame(file, 1.0, QSize(425, 355));
    ASSERT_FALSE(still.isNull());
    EXPECT_TRUE(near(still.pixelColor(32, 24), Qt::green));
}

TEST_F(VideoStillFrameTest, WhatIsNoVideoGivesNoStillAndSaysWhy) {
    viewers_test::writeFile(dir_ / "notes.mov", "not a movie at all");
    viewers_test::writeFile(dir_ / "picture.png", "");
    // A text file named like a video, a file that does not exist and an empty path must each give
    // a null image and an error text.
    for (auto file : {dir_ / "notes.mov", dir_ / "missing.mov", std::filesystem::path()}) {
        std::string error;
        EXPECT_TRUE(videoStillFrame(file, 1.0, QSize(425, 355), &error).isNull()) << file;
        EXPECT_FALSE(error.empty()) << file;
    }
}

TEST_F(VideoStillFrameTest, TheVideoItemLogsAndAnswersItsStill) {
    auto file = video("item.mov", 160, 120, {Qt::red, Qt::green}, 2.0);
    SKIP_WITHOUT_ENCODER();
    MyVideo item;
    item.setFromMediaLibrary(file.string());
    ASSERT_TRUE(item.getData());
    // The item holds every byte of the file.
    EXPECT_EQ(item.getData()->size(), std::filesystem::file_size(file));
    testing_support::LogCapture log;
    QImage still = item.getVideoThumbnail(std::nullopt); // the kept path
    ASSERT_FALSE(still.isNull());
    EXPECT_TRUE(near(still.pixelColor(80, 60), Qt::green));
    EXPECT_TRUE(log.contains("err==(null), imageRef==<image 160x120>"));
}

TEST_F(VideoStillFrameTest, WithoutAPathTheVideoItemAnswersNothing) {
    testing_support::LogCapture log;
    MyVideo item;
    // Bytes without a path: the item has no file to take a still from.
    item.setFromData(viewers_test::bytesOf("bytes only"));
    EXPECT_TRUE(item.getVideoThumbnail(std::nullopt).isNull());
    EXPECT_TRUE(log.contains("imageRef==(null)"));
    // A path that cannot be read leaves no bytes but keeps the path.
    item.setFromMediaLibrary((dir_ / "gone.mov").string());
    // The read failure leaves getData empty, while url() below still reports the path.
    EXPECT_FALSE(item.getData());
    EXPECT_EQ(item.url(), (dir_ / "gone.mov").string());
}

} // namespace
