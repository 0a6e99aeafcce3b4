#pragma once

#include <QObject>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>

namespace viewers {

// One playing of a video, shown in an area of a screen. The app's playback is Qt Multimedia's
// player with a video widget, from the video module (MediaModule.h); the factory can be replaced
// (tests, which must not start a media backend or reach a stream's address).
class VideoPlayback : public QObject {
    Q_OBJECT
public:
    using Factory = std::function<std::unique_ptr<VideoPlayback>(const QUrl&)>;

    // A new playback of the address, not yet playing.
    static std::unique_ptr<VideoPlayback> make(const QUrl& url);
    // Replaces the factory (empty: Qt Multimedia) and returns the previous one.
    static Factory setFactory(Factory factory);

    virtual QUrl source() const = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual bool isPlaying() const = 0;
    virtual void setPosition(qint64 ms) = 0;
    // Puts the video's view into the area (which has a layout); the view goes with the playback.
    virtual void showIn(QWidget* area) = 0;

signals:
    void playingChanged(bool playing);
    void durationChanged(qint64 ms);
    void positionChanged(qint64 ms);
};

} // namespace viewers
