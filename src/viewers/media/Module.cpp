/*
 * Exports a C entry point that returns one static table with the interface version and the
 * module's player, still-frame and camera functions.
 */
#include "viewers/media/ModuleParts.h"

extern "C" __attribute__((visibility("default"))) const viewers::media::Module* ecm_media_module() {
    static const viewers::media::Module module{
        viewers::media::kInterfaceVersion, viewers::media::makePlayer, viewers::media::stillFrame,
        viewers::media::hasCamera,         viewers::media::makeCamera,
    };
    return &module;
}
