#pragma once

#include "model/MyMedia.h"

#include <QImage>
#include <optional>
#include <string>

namespace ui {
class ViewController;
}

// A picked document of a type ("PDF", "PPT", "XLS", "OTHER"); a PDF opens in the PDF reader and
// its first page is its thumbnail.
class MyDocument {
public:
    explicit MyDocument(std::string fileType) : fileType_(std::move(fileType)) {}

    void setFromData(MyMedia::SharedBytes data) { data_ = std::move(data); }
    void setFromUrl(std::optional<std::string> url) { url_ = std::move(url); }
    MyMedia::SharedBytes getData() const { return data_; }
    const std::string& fileType() const { return fileType_; }

    // The first page of the bytes read as a PDF, whatever the type says; the null image when
    // they are no PDF. Goes through a temporary file that is removed at once.
    QImage getThumbnail() const;
    // Opens a "PDF" (exactly) in the reader; other types open nothing.
    void showDocument(ui::ViewController* screen) const;

    std::string getFileName() const;
    // The last path component of the address read as a URL (percent escapes decoded).
    static std::string extractFile(const std::string& address);

private:
    std::string fileType_;
    MyMedia::SharedBytes data_;
    std::optional<std::string> url_;
};
