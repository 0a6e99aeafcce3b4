#include "support/TestSupport.h"

#include "platform/LocalCalendar.h"

#include <cstdlib>
#include <random>
#include <stdexcept>

namespace testing_support {

TempDir::TempDir() {
    std::random_device rd;
    auto base = std::filesystem::temp_directory_path();
    path_ = base / ("ecm-test-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

LogCapture::LogCapture() : previousTrace_(platform::isTraceEnabled()) {
    // Tests read the trace lines too.
    platform::setTraceEnabled(true);
    previous_ = platform::setLogSink([this](const std::string& line) {
        std::lock_guard lock(mutex_);
        lines_.push_back(line);
    });
}

LogCapture::~LogCapture() {
    platform::setLogSink(std::move(previous_));
    platform::setTraceEnabled(previousTrace_);
}

std::vector<std::string> LogCapture::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

bool LogCapture::contains(const std::string& text) const {
    std::lock_guard lock(mutex_);
    for (const auto& l : lines_)
        if (l.find(text) != std::string::npos) return true;
    return false;
}

platform::TimePoint romeTime(const std::string& text) {
    platform::LocalCalendar cal("Europe/Rome", "it_IT");
    auto t = cal.parseFixed(text, "yyyy-MM-dd HH:mm:ss");
    if (!t) throw std::invalid_argument("not a time: " + text);
    return *t;
}

TestPlatform::TestPlatform(platform::TimePoint start) {
    scope_.emplace(platform::Platform::makeForTests(dir_.path(), start, "Europe/Rome"));
}

ScopedEnv::ScopedEnv(std::string name, const char* value) : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) previous_ = old;
    if (value)
        ::setenv(name_.c_str(), value, 1);
    else
        ::unsetenv(name_.c_str());
}

ScopedEnv::~ScopedEnv() {
    if (previous_)
        ::setenv(name_.c_str(), previous_->c_str(), 1);
    else
        ::unsetenv(name_.c_str());
}

} // namespace testing_support
