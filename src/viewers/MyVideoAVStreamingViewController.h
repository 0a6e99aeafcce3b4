#pragma once

#include "viewers/VideoPlayerViewController.h"

#include <QUrl>
#include <string>

// Plays a stream from its address; each appearance starts a new player.
class MyVideoAVStreamingViewController : public viewers::VideoPlayerViewController {
    Q_OBJECT
public:
    explicit MyVideoAVStreamingViewController(const std::string& url);

    void viewWillAppear(bool animated) override;
    const QUrl& url() const { return url_; }

private:
    QUrl url_;
};
