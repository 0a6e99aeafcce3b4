#pragma once

#include "model/MyMedia.h"

#include <QImage>
#include <optional>
#include <string>

namespace ui {
class ViewController;
}

// The bytes of a video, opened in the video player; it also makes a still of the video.
class MyVideo {
public:
    // Keeps the path and reads the whole file (no bytes when it cannot be read).
    void setFromMediaLibrary(const std::string& path);
    // Keeps the bytes; the path stays.
    void setFromData(MyMedia::SharedBytes data) { data_ = std::move(data); }
    MyMedia::SharedBytes getData() const { return data_; }
    const std::optional<std::string>& url() const { return url_; }

    // The frame at 1 second of the file at `path` (the kept path when absent), upright, within
    // 425 × 355; the null image when there is no file or no frame.
    QImage getVideoThumbnail(const std::optional<std::string>& path) const;

    // Presents the player from the screen's navigation controller. Nothing without bytes or
    // outside a navigation controller.
    void showVideo(ui::ViewController* screen) const;
    static void showVideoStreaming(ui::ViewController* screen, const std::string& url);

private:
    std::optional<std::string> url_;
    MyMedia::SharedBytes data_;
};
