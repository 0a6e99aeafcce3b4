#pragma once

#include "platform/UrlOpener.h"

namespace ui {

// Hands addresses to the desktop (browser, mail program, maps page, phone links); false when
// the address is refused or no desktop program takes it.
class DesktopUrlOpener final : public platform::UrlOpener {
public:
    bool open(const std::string& url) override;
};

} // namespace ui
