#pragma once

#include "model/MyMedia.h"
#include "platform/GenericError.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace ui {
class ViewController;
}

// A PDF document from the app's resources, a web address or bytes in memory, opened in the PDF
// reader through its host screen. Every opening copies the bytes into a new file
// "<milliseconds>.pdf" in the documents folder.
//
// A document the reader cannot show never gets a host: a failed or overlong download, an answer
// that is not a PDF, an empty, damaged, page-less or password-protected file each end in an
// alert saying why, on the asking screen, and leave no file behind.
class MyPdf {
public:
    using Completion = std::function<void(std::optional<platform::GenericError>)>;

    void setFromData(MyMedia::SharedBytes data) { data_ = std::move(data); }
    void setFromUrl(std::optional<std::string> url) { url_ = std::move(url); }
    void setFromResource(std::optional<std::string> name) { resourceName_ = std::move(name); }
    MyMedia::SharedBytes getData() const { return data_; }

    // Takes the bytes from the resource, else the address (downloaded off the main thread
    // under the progress overlay, which offers a cancel), else the held bytes, and presents
    // them. Nothing when there is no source at all.
    void showPdf(ui::ViewController* screen, const std::string& identifier,
                 Completion completion) const;
    // Writes the bytes to a new file and has the screen present the reader on it; the
    // completion runs once the presentation is done. The file is written, checked and the
    // reader's record made off the main thread; the rest follows on it. Bytes the reader cannot
    // show give the alert instead, and the completion gets the error. A screen that has gone or
    // that another covers by then is shown nothing: the copy and the record are removed, and
    // the completion gets cancelled().
    void showPdfFromData(MyMedia::SharedBytes data, ui::ViewController* screen,
                         const std::string& identifier, Completion completion) const;

    // What the completion gets when the opening was given up: by the user, or because the
    // asking screen has gone or is covered.
    static constexpr int kCancelled = -999;
    static platform::GenericError cancelled();

    // The longest a whole download may take, besides the HTTP client's speed floor (default
    // two minutes).
    static void setDownloadTimeLimit(std::chrono::milliseconds limit);
    static std::chrono::milliseconds downloadTimeLimit();

private:
    MyMedia::SharedBytes data_;
    std::optional<std::string> url_;
    std::optional<std::string> resourceName_;
};
