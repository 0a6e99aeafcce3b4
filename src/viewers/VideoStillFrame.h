#pragma once

#include <QImage>
#include <QSize>
#include <filesystem>
#include <string>

namespace viewers {

// The frame of a video file that is on screen at `seconds` (the last frame whose presentation
// time is not later; the last frame of a shorter video), turned by the video track's display
// matrix so that a portrait recording gives a portrait still, and scaled down to fit within
// `maxSize` keeping its aspect ratio. Decoding is done here with FFmpeg, so the result does not
// depend on a display or a media backend. On failure: the null image and `error` says why.
QImage videoStillFrame(const std::filesystem::path& file, double seconds, QSize maxSize,
                       std::string* error = nullptr);

} // namespace viewers
