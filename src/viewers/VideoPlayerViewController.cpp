#include "viewers/VideoPlayerViewController.h"

#include "ui/Strings.h"

#include <QAudioOutput>
#include <QHBoxLayout>
#include <QMediaPlayer>
#include <QVBoxLayout>
#include <QVideoWidget>

namespace viewers {

VideoPlayerViewController::VideoPlayerViewController() = default;

VideoPlayerViewController::~VideoPlayerViewController() {
    if (player_) player_->stop();
}

void VideoPlayerViewController::loadView() {
    auto* v = new QWidget;
    v->setObjectName("videoPlayer");
    v->setStyleSheet("#videoPlayer { background: #000000; }");
    auto* column = new QVBoxLayout(v);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* top = new QWidget(v);
    top->setObjectName("topBar");
    top->setAttribute(Qt::WA_StyledBackground, true);
    auto* topRow = new QHBoxLayout(top);
    done_ = new QPushButton(ui::loc("strlocBack"), top);
    done_->setObjectName("doneButton");
    done_->setFlat(true);
    topRow->addWidget(done_);
    topRow->addStretch(1);
    column->addWidget(top);

    video_ = new QVideoWidget(v);
    video_->setObjectName("videoWidget");
    column->addWidget(video_, 1);

    auto* controls = new QWidget(v);
    controls->setObjectName("playerControls");
    auto* row = new QHBoxLayout(controls);
    play_ = new QPushButton(QStringLiteral("⏸"), controls);
    play_->setObjectName("playButton");
    play_->setFlat(true);
    slider_ = new QSlider(Qt::Horizontal, controls);
    slider_->setObjectName("positionSlider");
    row->addWidget(play_);
    row->addWidget(slider_, 1);
    column->addWidget(controls);

    connect(done_, &QPushButton::clicked, this, &VideoPlayerViewController::donePressed);
    connect(play_, &QPushButton::clicked, this, &VideoPlayerViewController::playPausePressed);
    connect(slider_, &QSlider::sliderMoved, this, [this](int ms) {
        if (player_) player_->setPosition(ms);
    });
    setView(v);
}

std::unique_ptr<QMediaPlayer> VideoPlayerViewController::makePlayer(const QUrl& url) {
    auto player = std::make_unique<QMediaPlayer>();
    player->setSource(url);
    return player;
}

void VideoPlayerViewController::setPlayer(std::unique_ptr<QMediaPlayer> player) {
    if (player_) player_->stop();
    view();
    player_ = std::move(player);
    if (!player_) return;
    if (!audio_) audio_ = std::make_unique<QAudioOutput>();
    player_->setAudioOutput(audio_.get());
    player_->setVideoOutput(video_.data());
    connect(player_.get(), &QMediaPlayer::durationChanged, slider_,
            [this](qint64 ms) { slider_->setRange(0, static_cast<int>(ms)); });
    connect(player_.get(), &QMediaPlayer::positionChanged, slider_, [this](qint64 ms) {
        if (!slider_->isSliderDown()) slider_->setValue(static_cast<int>(ms));
    });
    connect(player_.get(), &QMediaPlayer::playbackStateChanged, this,
            [this] { updateControls(); });
    updateControls();
}

void VideoPlayerViewController::updateControls() {
    if (!play_) return;
    bool playing = player_ && player_->playbackState() == QMediaPlayer::PlayingState;
    play_->setText(playing ? QStringLiteral("⏸") : QStringLiteral("▶"));
}

void VideoPlayerViewController::playPausePressed() {
    if (!player_) return;
    if (player_->playbackState() == QMediaPlayer::PlayingState)
        player_->pause();
    else
        player_->play();
}

void VideoPlayerViewController::donePressed() {
    dismissViewControllerAnimated(true);
}

void VideoPlayerViewController::viewWillDisappear(bool animated) {
    ui::ViewController::viewWillDisappear(animated);
    if (player_) player_->pause();
}

} // namespace viewers
