#pragma once

#include "platform/UrlOpener.h"

#include <QString>
#include <chrono>
#include <optional>
#include <string>

namespace ui {

// Hands addresses to the desktop (browser, mail program, maps page, phone links) by running the
// desktop's opener with the address as its one argument, and answers with its exit status: an
// opener that cannot start, exits with another status than 0 or crashes did not hand the address
// over. An opener still running after `patience` has started a program in the foreground, which
// took the address.
class DesktopUrlOpener final : public platform::UrlOpener {
public:
    // Names the opener program for every start (tests point it at a fake one).
    static constexpr const char* kProgramVariable = "ECM_CATALOGUE_URL_OPENER";
    static constexpr const char* kDefaultProgram = "xdg-open";

    // An empty `program`: the one kProgramVariable names, else kDefaultProgram.
    explicit DesktopUrlOpener(QString program = {},
                              std::chrono::milliseconds patience = std::chrono::seconds(5));

    // What the opener is given for an address: a phone link as its RFC 3966 number, a mail
    // address with only the mail's fields, any other address fully percent-encoded; nullopt
    // when it is refused.
    static std::optional<std::string> desktopAddress(const std::string& url);

    const QString& program() const { return program_; }

protected:
    void handOver(const std::string& url, Completion done) override;

private:
    QString program_;
    std::chrono::milliseconds patience_;
};

} // namespace ui
