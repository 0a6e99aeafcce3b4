#pragma once

#include "platform/UrlOpener.h"

namespace ui {

// Hands addresses to the desktop (browser, mail program, maps page, phone links).
class DesktopUrlOpener final : public platform::UrlOpener {
public:
    bool open(const std::string& url) override;
};

} // namespace ui
