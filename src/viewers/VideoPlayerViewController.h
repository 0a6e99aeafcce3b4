#pragma once

#include "ui/ViewController.h"
#include "viewers/VideoPlayback.h"

#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QUrl>
#include <memory>

namespace viewers {

// A full-screen video player screen: the video, play / pause, a position slider and a back
// button, which dismisses the screen. The screen owns its playback; setPlayer replaces it (the
// old one stops).
class VideoPlayerViewController : public ui::ViewController {
    Q_OBJECT
public:
    VideoPlayerViewController();
    ~VideoPlayerViewController() override;

    // A new playback of the address (not yet playing).
    std::unique_ptr<VideoPlayback> makePlayer(const QUrl& url) { return VideoPlayback::make(url); }
    void setPlayer(std::unique_ptr<VideoPlayback> player);
    VideoPlayback* player() const { return player_.get(); }

    QPushButton* doneButton() const { return done_; }
    QPushButton* playButton() const { return play_; }

public slots:
    void donePressed();
    void playPausePressed();

protected:
    void loadView() override;
    void viewWillDisappear(bool animated) override;

private:
    void updateControls();

    std::unique_ptr<VideoPlayback> player_;
    QPointer<QWidget> videoArea_;
    QPointer<QPushButton> done_;
    QPointer<QPushButton> play_;
    QPointer<QSlider> slider_;
};

} // namespace viewers
