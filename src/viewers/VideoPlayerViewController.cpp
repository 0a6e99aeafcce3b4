/*
 * Video screen: loadView builds a back bar, a video area and a play/pause row with a position
 * slider, and setPlayer puts a playback into that area and wires its signals to the slider and
 * button. The slider works in milliseconds: the duration sets its range, positions move it unless
 * the user holds it, and dragging seeks.
 */
#include "viewers/VideoPlayerViewController.h"

#include "ui/Strings.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace viewers {

VideoPlayerViewController::VideoPlayerViewController() = default;

VideoPlayerViewController::~VideoPlayerViewController() {
    // The playback's video view lives in this screen's view, which goes after it.
    player_.reset();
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

    videoArea_ = new QWidget(v);
    videoArea_->setObjectName("videoArea");
    auto* area = new QVBoxLayout(videoArea_);
    area->setContentsMargins(0, 0, 0, 0);
    column->addWidget(videoArea_, 1);

    auto* controls = new QWidget(v);
    controls->setObjectName("playerControls");
    auto* row = new QHBoxLayout(controls);
    play_ = new QPushButton(QStringLiteral("▶"), controls);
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

void VideoPlayerViewController::setPlayer(std::unique_ptr<VideoPlayback> player) {
    // Calls view() before using the widgets that loadView creates.
    view();
    // The previous playback is paused, then destroyed by the move below, taking its video view
    // with it.
    if (player_) player_->pause();
    player_ = std::move(player);
    if (!player_) return;
    player_->showIn(videoArea_);
    connect(player_.get(), &VideoPlayback::durationChanged, slider_,
            [this](qint64 ms) { slider_->setRange(0, static_cast<int>(ms)); });
    connect(player_.get(), &VideoPlayback::positionChanged, slider_, [this](qint64 ms) {
        // Positions are ignored while the user drags, so the slider does not jump back under the
        // finger.
        if (!slider_->isSliderDown()) slider_->setValue(static_cast<int>(ms));
    });
    connect(player_.get(), &VideoPlayback::playingChanged, this, [this] { updateControls(); });
    updateControls();
}

void VideoPlayerViewController::updateControls() {
    if (!play_) return;
    bool playing = player_ && player_->isPlaying();
    // The label shows the action a press takes: pause while playing, play otherwise.
    play_->setText(playing ? QStringLiteral("⏸") : QStringLiteral("▶"));
}

void VideoPlayerViewController::playPausePressed() {
    if (!player_) return;
    if (player_->isPlaying())
        player_->pause();
    else
        player_->play();
}

void VideoPlayerViewController::donePressed() {
    dismissViewControllerAnimated(true);
}

void VideoPlayerViewController::viewWillDisappear(bool animated) {
    ui::ViewController::viewWillDisappear(animated);
    // Leaving pauses without releasing the playback, so it can resume if the screen returns.
    if (player_) player_->pause();
}

} // namespace viewers
