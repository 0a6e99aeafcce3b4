/*
 * Builds a player for the stored address each time the screen is about to appear, and starts
 * playback at once.
 */
#include "viewers/MyVideoAVStreamingViewController.h"

MyVideoAVStreamingViewController::MyVideoAVStreamingViewController(const std::string& url)
    : url_(QUrl(QString::fromStdString(url))) {}

void MyVideoAVStreamingViewController::viewWillAppear(bool animated) {
    viewers::VideoPlayerViewController::viewWillAppear(animated);
    setPlayer(makePlayer(url_));
    if (player()) player()->play();
}
