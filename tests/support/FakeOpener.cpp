/*
 * Builds a shell script in a private temporary folder that plays the desktop opener. Each run
 * appends its first argument to the file "opened", spins while a file "held" exists, then exits
 * with the number read from the file "status". The C++ side only writes and removes these files,
 * so a change takes effect the next time the script reads them, even mid-run.
 */
#include "support/FakeOpener.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace testing_support {

namespace {

void writeFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::trunc);
    out << text;
    // The stream is checked after writing, so a failed open or write throws with the path.
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

} // namespace

FakeOpener::FakeOpener(int exitStatus) {
    const std::string dir = dir_.path().string();
    // Single quotes: the folder's name is taken as it stands.
    writeFile(dir_ / "opener", "#!/bin/sh\n"
                               "printf '%s\\n' \"$1\" >> '" +
                                   dir +
                                   "/opened'\n"
                                   "while [ -e '" +
                                   dir +
                                   "/held' ]; do sleep 0.01; done\n"
                                   "exit $(cat '" +
                                   dir + "/status')\n");
    // Owner read, write and execute, so the path from program() can be run directly.
    std::filesystem::permissions(dir_ / "opener", std::filesystem::perms::owner_all);
    // The status file has to exist before the first run, since the script reads it with cat.
    setExitStatus(exitStatus);
}

FakeOpener::~FakeOpener() {
    // An opener still held ends with the test.
    setHeld(false);
}

std::string FakeOpener::program() const {
    return (dir_ / "opener").string();
}

std::vector<std::string> FakeOpener::opened() const {
    std::vector<std::string> lines;
    // Before any run there is no "opened" file; the stream then fails and the result is empty.
    std::ifstream in(dir_ / "opened");
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

void FakeOpener::setExitStatus(int status) {
    writeFile(dir_ / "status", std::to_string(status) + "\n");
}

void FakeOpener::setHeld(bool held) {
    // Removing a "held" file that is absent is not treated as an error.
    std::error_code ignored;
    if (held)
        writeFile(dir_ / "held", "");
    else
        std::filesystem::remove(dir_ / "held", ignored);
}

} // namespace testing_support
