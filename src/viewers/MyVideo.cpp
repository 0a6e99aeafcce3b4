/*
 * Loads a video item's bytes from a file and makes a still frame of it for thumbnails. Through the
 * calling screen's navigation controller, it presents either the local player, which writes the
 * bytes to its own file, or a streaming player for an address.
 */
#include "viewers/MyVideo.h"

#include "platform/Log.h"
#include "platform/Paths.h"
#include "ui/NavigationController.h"
#include "viewers/MyVideoAVStreamingViewController.h"
#include "viewers/MyVideoViewController.h"
#include "viewers/VideoStillFrame.h"

void MyVideo::setFromMediaLibrary(const std::string& path) {
    url_ = path;
    // Bytes are cleared before reading, so a failed read leaves the item without bytes while the
    // path is kept.
    data_.reset();
    if (auto text = platform::readFile(path))
        data_ = std::make_shared<const MyMedia::Bytes>(text->begin(), text->end());
}

QImage MyVideo::getVideoThumbnail(const std::optional<std::string>& path) const {
    const std::optional<std::string>& file = path ? path : url_;
    std::string error;
    QImage frame;
    if (file && !file->empty())
        frame = viewers::videoStillFrame(*file, 30.0 / 30.0, QSize(425, 355), &error);
    else
        error = "no video file";
    std::string image = frame.isNull() ? "(null)"
                                       : "<image " + std::to_string(frame.width()) + "x" +
                                             std::to_string(frame.height()) + ">";
    platform::log("err==" + (error.empty() ? std::string("(null)") : error) +
                  ", imageRef==" + image);
    return frame;
}

void MyVideo::showVideo(ui::ViewController* screen) const {
    if (!data_ || !screen) return;
    auto* nav = screen->navigationController();
    if (!nav) return;
    // A player needs bytes, a screen and a navigation controller; if any of them is missing, the
    // call returns without presenting.
    nav->presentViewController(std::make_shared<MyVideoViewController>(*this), true);
}

void MyVideo::showVideoStreaming(ui::ViewController* screen, const std::string& url) {
    if (!screen) return;
    auto* nav = screen->navigationController();
    if (!nav) return;
    nav->presentViewController(std::make_shared<MyVideoAVStreamingViewController>(url), true);
}
