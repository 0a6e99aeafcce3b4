#include "viewers/VideoPlayback.h"

#include <QAudioOutput>
#include <QLayout>
#include <QMediaPlayer>
#include <QPointer>
#include <QVideoWidget>

namespace viewers {

namespace {

class MultimediaPlayback final : public VideoPlayback {
public:
    explicit MultimediaPlayback(const QUrl& url) {
        player_.setAudioOutput(&audio_);
        player_.setSource(url);
        connect(&player_, &QMediaPlayer::playbackStateChanged, this,
                [this](QMediaPlayer::PlaybackState s) {
                    emit playingChanged(s == QMediaPlayer::PlayingState);
                });
        connect(&player_, &QMediaPlayer::durationChanged, this, &VideoPlayback::durationChanged);
        connect(&player_, &QMediaPlayer::positionChanged, this, &VideoPlayback::positionChanged);
    }
    ~MultimediaPlayback() override {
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

VideoPlayback::Factory& factorySlot() {
    static VideoPlayback::Factory factory;
    return factory;
}

} // namespace

std::unique_ptr<VideoPlayback> VideoPlayback::make(const QUrl& url) {
    if (auto& f = factorySlot()) return f(url);
    return std::make_unique<MultimediaPlayback>(url);
}

VideoPlayback::Factory VideoPlayback::setFactory(Factory factory) {
    std::swap(factorySlot(), factory);
    return factory;
}

} // namespace viewers
