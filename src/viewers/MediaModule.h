#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <string>

class QWidget;

// The video stack (Qt Multimedia, FFmpeg) lives in a module of its own, loaded the first time a
// video is played, a still is taken or the camera is asked for: a start that shows no video
// does not pay for its hundred-odd libraries. The module shares no code with the app but Qt's,
// and talks through the plain interfaces below.
namespace viewers::media {

// Bumped whenever anything below changes, so an old module beside a new app is refused.
constexpr int kInterfaceVersion = 1;

// One playing of a video, on Qt Multimedia's player.
class Player {
public:
    virtual ~Player() = default;
    virtual QUrl source() const = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual bool isPlaying() const = 0;
    virtual void setPosition(qint64 ms) = 0;
    // Puts the video's view into the area (which has a layout); the view goes with the player.
    virtual void showIn(QWidget* area) = 0;

    std::function<void(bool playing)> playingChanged;
    std::function<void(qint64 ms)> durationChanged;
    std::function<void(qint64 ms)> positionChanged;
};

// What the camera's screen needs from the app, and what it hands back.
struct CameraHooks {
    QString cancelText;
    // Where a movie being recorded is written.
    std::function<QString()> movieFile;
    std::function<void(const QImage&)> picked;
    std::function<void(const QString& file)> recorded;
    std::function<void()> cancelled;
    std::function<void(const QString& why)> failed;
};

// The camera's viewfinder and shutter in a host widget, running until destroyed.
class Camera {
public:
    virtual ~Camera() = default;
};

enum class Quality { Low, Normal, High };

struct Module {
    int version;
    std::unique_ptr<Player> (*makePlayer)(const QUrl& url);
    // See videoStillFrame.
    QImage (*stillFrame)(const std::string& file, double seconds, QSize maxSize,
                         std::string* error);
    bool (*hasCamera)();
    std::unique_ptr<Camera> (*makeCamera)(QWidget* host, bool movie, Quality quality,
                                          CameraHooks hooks);
};

// The module, loaded once (thread-safe); null when it cannot be, with the reason in `error`.
const Module* module(std::string* error = nullptr);

} // namespace viewers::media

// The module's one exported symbol.
extern "C" const viewers::media::Module* ecm_media_module();
