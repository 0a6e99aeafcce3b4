#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Where the application keeps its files. ECM_CATALOGUE_HOME moves the root; otherwise the XDG
// base directories are used.
class Paths {
public:
    // Reads the environment.
    static Paths fromEnvironment();
    // Everything under one root (tests, demos).
    explicit Paths(const std::filesystem::path& root);
    Paths(std::filesystem::path documents, std::filesystem::path caches,
          std::filesystem::path applicationSupport, std::filesystem::path config);

    // Each folder is created on first request.
    std::filesystem::path documents() const;
    std::filesystem::path caches() const;
    std::filesystem::path applicationSupport() const;
    // The folder of settings.json.
    std::filesystem::path config() const;
    std::filesystem::path settingsFile() const { return config() / "settings.json"; }

    // The app's read-only resources (string tables, sample catalogue, pictures, documents):
    // ECM_CATALOGUE_RESOURCES when set; else share/ecm-catalogue beside the program's bin/
    // folder (an installed program); else the folder that a build tree's marker file names.
    static std::filesystem::path resources();

private:
    static std::filesystem::path findResources();
    static std::filesystem::path ensure(const std::filesystem::path& p);
    std::filesystem::path documents_, caches_, support_, config_;
};

// Writes the bytes to a temporary file beside the target, flushes it to disk and renames it over
// the target, so a reader sees the old or the new content, never a part. Returns an error text.
std::optional<std::string> writeFileAtomically(const std::filesystem::path& target,
                                               std::string_view bytes);
// A writer killed between creating its temporary file and renaming it leaves the temporary
// behind; this removes those of processes that are gone.
void removeStaleTemporaries(const std::filesystem::path& target);
// Reads a whole file; nullopt when it cannot be read.
std::optional<std::string> readFile(const std::filesystem::path& path);

} // namespace platform
