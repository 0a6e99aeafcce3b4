#pragma once

#include "ui/ViewController.h"

#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QUrl>
#include <memory>

class QMediaPlayer;
class QAudioOutput;
class QVideoWidget;

namespace viewers {

// A full-screen video player screen: the video, play / pause, a position slider and Done, which
// dismisses the screen. The screen owns its player; setPlayer replaces it (the old one stops).
class VideoPlayerViewController : public ui::ViewController {
    Q_OBJECT
public:
    VideoPlayerViewController();
    ~VideoPlayerViewController() override;

    // A new player for the address (not yet playing), showing into this screen's video area.
    std::unique_ptr<QMediaPlayer> makePlayer(const QUrl& url);
    void setPlayer(std::unique_ptr<QMediaPlayer> player);
    QMediaPlayer* player() const { return player_.get(); }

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

    std::unique_ptr<QMediaPlayer> player_;
    std::unique_ptr<QAudioOutput> audio_;
    QPointer<QVideoWidget> video_;
    QPointer<QPushButton> done_;
    QPointer<QPushButton> play_;
    QPointer<QSlider> slider_;
};

} // namespace viewers
