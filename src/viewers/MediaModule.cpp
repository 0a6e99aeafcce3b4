/*
 * Finds and loads the separately built media shared library once per process and hands out its
 * Module table. candidates lists where the library may sit relative to the running executable.
 * load opens the first one that exists and checks its interface version. module caches the result
 * or the error behind std::call_once.
 */
#include "viewers/MediaModule.h"

#include "platform/Log.h"

#include <dlfcn.h>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace viewers::media {

namespace {

constexpr const char* kFile = "libecm-media.so";
constexpr const char* kFolder = "lib/ecm-catalogue";
// The build folder holds this file; its programs sit a few folders below it.
constexpr const char* kBuildTreeMarker = "ecm-catalogue-resources.txt";

// Installed: <prefix>/lib/ecm-catalogue beside <prefix>/bin; in a build tree: the build folder's
// lib/ecm-catalogue.
std::vector<fs::path> candidates() {
    std::vector<fs::path> out;
    std::error_code ec;
    // On Linux /proc/self/exe links to the running program. When it cannot be read, no candidate
    // is listed and the error names only kFile.
    const fs::path exeDir = fs::read_symlink("/proc/self/exe", ec).parent_path();
    if (ec || exeDir.empty()) return out;
    out.push_back((exeDir / ".." / kFolder / kFile).lexically_normal());
    fs::path at = exeDir;
    // Looks at most six folders up for the build-tree marker, stopping at the first hit or at the
    // root.
    for (int up = 0; up < 6 && !at.empty(); ++up, at = at.parent_path()) {
        if (fs::exists(at / kBuildTreeMarker, ec)) {
            out.push_back(at / kFolder / kFile);
            break;
        }
        if (at == at.root_path()) break;
    }
    return out;
}

struct Loaded {
    const Module* module = nullptr;
    std::string error;
};

Loaded load() {
    Loaded out;
    std::string tried;
    // Only the first existing candidate is tried: a failed load or version check there ends the
    // search.
    for (const auto& path : candidates()) {
        std::error_code ec;
        if (!fs::exists(path, ec)) {
            tried += (tried.empty() ? "" : ", ") + path.string();
            continue;
        }
        // Never closed: its players and cameras may live until the end.
        void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* why = ::dlerror();
            out.error = "cannot load " + path.string() + ": " + (why ? why : "unknown error");
            return out;
        }
        using Entry = const Module* (*)();
        auto entry = reinterpret_cast<Entry>(::dlsym(handle, "ecm_media_module"));
        const Module* module = entry ? entry() : nullptr;
        if (!module || module->version != kInterfaceVersion) {
            out.error = path.string() + " is not this version's video module";
            return out;
        }
        out.module = module;
        return out;
    }
    out.error = "no video module (looked for " + (tried.empty() ? std::string(kFile) : tried) + ")";
    return out;
}

} // namespace

const Module* module(std::string* error) {
    static std::once_flag once;
    static Loaded loaded;
    std::call_once(once, [] {
        loaded = load();
        if (!loaded.module) platform::log(loaded.error);
    });
    // The load and its log happen once; later callers get the cached module or error.
    if (error && !loaded.module) *error = loaded.error;
    return loaded.module;
}

} // namespace viewers::media
