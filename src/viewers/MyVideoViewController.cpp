/*
 * Writes a video item's bytes to a fixed documents file when the screen is built. It plays that
 * file with a fresh player each time the screen appears.
 */
#include "viewers/MyVideoViewController.h"

#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/Platform.h"
#include "viewers/MyVideo.h"

MyVideoViewController::MyVideoViewController(const MyVideo& video) {
    const auto path = platform::current().paths->documents() / "myMove.mov";
    auto data = video.getData();
    std::string_view bytes;
    if (data) bytes = std::string_view(reinterpret_cast<const char*>(data->data()), data->size());
    // Missing bytes and a failed write are both logged, and the URL is set in either case.
    if (!data || platform::writeFileAtomically(path, bytes))
        platform::log("Video was not successfully saved.");
    videoContentUrl_ = QUrl::fromLocalFile(QString::fromStdString(path.string()));
    (void)preferredOrientation_;
}

void MyVideoViewController::viewWillAppear(bool animated) {
    viewers::VideoPlayerViewController::viewWillAppear(animated);
    setPlayer(makePlayer(videoContentUrl_));
    if (player()) player()->play();
}
