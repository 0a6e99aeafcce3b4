/*
 * Gets the media module and hands the request to its still-frame routine. If the module cannot be
 * had, the module's reason becomes the error and the result is the null image.
 */
#include "viewers/VideoStillFrame.h"

#include "viewers/MediaModule.h"

namespace viewers {

QImage videoStillFrame(const std::filesystem::path& file, double seconds, QSize maxSize,
                       std::string* error) {
    std::string why;
    const media::Module* module = media::module(&why);
    if (!module) {
        if (error) *error = why;
        return {};
    }
    return module->stillFrame(file.string(), seconds, maxSize, error);
}

} // namespace viewers
