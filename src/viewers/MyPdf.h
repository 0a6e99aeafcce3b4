#pragma once

#include "model/MyMedia.h"
#include "platform/GenericError.h"

#include <functional>
#include <optional>
#include <string>

namespace ui {
class ViewController;
}

// A PDF document from the app's resources, a web address or bytes in memory, opened in the PDF
// reader through its host screen. Every opening copies the bytes into a new file
// "<milliseconds>.pdf" in the documents folder.
class MyPdf {
public:
    using Completion = std::function<void(std::optional<platform::GenericError>)>;

    void setFromData(MyMedia::SharedBytes data) { data_ = std::move(data); }
    void setFromUrl(std::optional<std::string> url) { url_ = std::move(url); }
    void setFromResource(std::optional<std::string> name) { resourceName_ = std::move(name); }
    MyMedia::SharedBytes getData() const { return data_; }

    // Takes the bytes from the resource, else the address (read now, blocking), else the held
    // bytes, and presents them. Nothing when there is no source at all.
    void showPdf(ui::ViewController* screen, const std::string& identifier,
                 Completion completion) const;
    // Writes the bytes to a new file and has the screen present the reader's host on it; the
    // completion runs once the presentation is done.
    void showPdfFromData(MyMedia::SharedBytes data, ui::ViewController* screen,
                         const std::string& identifier, Completion completion) const;

private:
    MyMedia::SharedBytes data_;
    std::optional<std::string> url_;
    std::optional<std::string> resourceName_;
};
