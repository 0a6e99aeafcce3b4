#pragma once

#include "viewers/VideoPlayerViewController.h"

#include <QUrl>
#include <cstdint>

class MyVideo;

// Plays a video item from its own copy, "myMove.mov" in the documents folder, which every new
// player screen overwrites. Each appearance starts a new player from the beginning.
class MyVideoViewController : public viewers::VideoPlayerViewController {
    Q_OBJECT
public:
    explicit MyVideoViewController(const MyVideo& video);

    void viewWillAppear(bool animated) override;
    const QUrl& videoContentUrl() const { return videoContentUrl_; }

private:
    QUrl videoContentUrl_;
    std::int64_t preferredOrientation_ = 0;
};
