#pragma once

#include "viewers/MediaModule.h"

// The module's parts, one file each; Module.cpp hands them to the app.
namespace viewers::media {

QImage stillFrame(const std::string& file, double seconds, QSize maxSize, std::string* error);
std::unique_ptr<Player> makePlayer(const QUrl& url);
bool hasCamera();
std::unique_ptr<Camera> makeCamera(QWidget* host, bool movie, Quality quality, CameraHooks hooks);

} // namespace viewers::media
