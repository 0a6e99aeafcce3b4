#pragma once

#include <QColor>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace viewers_test {

// Writes a small MPEG-4 video in a QuickTime file with FFmpeg's own encoder: 30 frames a second,
// each second in one colour of `colours` (so the still at a time tells which second it is from),
// optionally marked as turned by the display matrix. Returns an error text, or nullopt; the
// text starts with "no encoder" when this FFmpeg build has no MPEG-4 encoder.
std::optional<std::string> makeVideo(const std::filesystem::path& file, int width, int height,
                                     const std::vector<QColor>& colours, double seconds,
                                     double displayRotation = 0);

} // namespace viewers_test
