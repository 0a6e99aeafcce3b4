/*
 * Creates playbacks through a replaceable factory, falling back to a wrapper around the media
 * module's player. The wrapper forwards the player's callbacks as signals and makes every call do
 * nothing when no player was made.
 */
#include "viewers/VideoPlayback.h"

#include "viewers/MediaModule.h"

namespace viewers {

namespace {

// The video stack's player, seen through the app's playback.
class ModulePlayback final : public VideoPlayback {
public:
    ModulePlayback(std::unique_ptr<media::Player> player, const QUrl& url)
        : player_(std::move(player)), url_(url) {
        if (!player_) return;
        // The callbacks capture this, which holds because the wrapper owns the player for its
        // whole life.
        player_->playingChanged = [this](bool playing) { emit playingChanged(playing); };
        player_->durationChanged = [this](qint64 ms) { emit durationChanged(ms); };
        player_->positionChanged = [this](qint64 ms) { emit positionChanged(ms); };
    }

    // Without the video stack (its module missing) nothing plays, and the screen stays as it is.
    QUrl source() const override { return player_ ? player_->source() : url_; }
    void play() override {
        if (player_) player_->play();
    }
    void pause() override {
        if (player_) player_->pause();
    }
    bool isPlaying() const override { return player_ && player_->isPlaying(); }
    void setPosition(qint64 ms) override {
        if (player_) player_->setPosition(ms);
    }
    void showIn(QWidget* area) override {
        if (player_) player_->showIn(area);
    }

private:
    std::unique_ptr<media::Player> player_;
    QUrl url_;
};

VideoPlayback::Factory& factorySlot() {
    static VideoPlayback::Factory factory;
    return factory;
}

} // namespace

std::unique_ptr<VideoPlayback> VideoPlayback::make(const QUrl& url) {
    // A set factory takes over fully; the media module is then not consulted.
    if (auto& f = factorySlot()) return f(url);
    const media::Module* module = media::module();
    return std::make_unique<ModulePlayback>(module ? module->makePlayer(url) : nullptr, url);
}

VideoPlayback::Factory VideoPlayback::setFactory(Factory factory) {
    // Swapping hands the old factory back, so a test can restore it afterwards.
    std::swap(factorySlot(), factory);
    return factory;
}

} // namespace viewers
