/*
 * Wraps QMediaPlayer as the module's Player: one playback of a URL with its own audio output.
 * State, duration and position changes are forwarded to the Player callbacks, and a video widget
 * is created the first time showIn gets an area.
 */
#include "viewers/media/ModuleParts.h"

#include <QAudioOutput>
#include <QLayout>
#include <QMediaPlayer>
#include <QPointer>
#include <QVideoWidget>
#include <QWidget>

namespace viewers::media {

namespace {

class MultimediaPlayer final : public Player {
public:
    explicit MultimediaPlayer(const QUrl& url) {
        player_.setAudioOutput(&audio_);
        player_.setSource(url);
        // The callbacks are checked on each signal, so they may be set after construction. The
        // player is the context object, so the connections end with it.
        QObject::connect(&player_, &QMediaPlayer::playbackStateChanged, &player_,
                         [this](QMediaPlayer::PlaybackState s) {
                             if (playingChanged) playingChanged(s == QMediaPlayer::PlayingState);
                         });
        QObject::connect(&player_, &QMediaPlayer::durationChanged, &player_, [this](qint64 ms) {
            if (durationChanged) durationChanged(ms);
        });
        QObject::connect(&player_, &QMediaPlayer::positionChanged, &player_, [this](qint64 ms) {
            if (positionChanged) positionChanged(ms);
        });
    }
    // Detaches the video output before deleting the widget. If the area already deleted the
    // widget, the QPointer is null and the delete does nothing.
    ~MultimediaPlayer() override {
        player_.stop();
        player_.setVideoOutput(nullptr);
        delete video_.data();
    }

    QUrl source() const override { return player_.source(); }
    void play() override { player_.play(); }
    void pause() override { player_.pause(); }
    bool isPlaying() const override {
        return player_.playbackState() == QMediaPlayer::PlayingState;
    }
    void setPosition(qint64 ms) override { player_.setPosition(ms); }
    // A null area is ignored. The widget is created once, as a child of the first area. Each call
    // adds it to the given area's layout, if there is one, and shows it.
    void showIn(QWidget* area) override {
        if (!area) return;
        if (!video_) {
            video_ = new QVideoWidget(area);
            video_->setObjectName("videoWidget");
            player_.setVideoOutput(video_.data());
        }
        if (area->layout()) area->layout()->addWidget(video_);
        video_->show();
    }

private:
    QMediaPlayer player_;
    QAudioOutput audio_;
    QPointer<QVideoWidget> video_;
};

} // namespace

std::unique_ptr<Player> makePlayer(const QUrl& url) {
    return std::make_unique<MultimediaPlayer>(url);
}

} // namespace viewers::media
