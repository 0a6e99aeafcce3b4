#pragma once

#include "platform/http/HttpClient.h"

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace platform::http {

// The app's read-only "bundle:" scheme: "bundle:<relative path>" names a file under the
// resource folder. Percent escapes are decoded first; then absolute paths, ".." components and
// anything that resolves (through symbolic links too) outside the folder are refused.

bool isBundleUrl(std::string_view url);

// The file the URL names, resolved with every symbolic link followed.
Result<std::filesystem::path> resolveBundleUrl(const std::filesystem::path& resources,
                                               std::string_view url);

// Reads the resource whole; larger than maxBytes is an error.
Result<Bytes> readBundleUrl(const std::filesystem::path& resources, std::string_view url,
                            std::int64_t maxBytes);

} // namespace platform::http
