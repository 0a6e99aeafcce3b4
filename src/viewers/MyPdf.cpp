#include "viewers/MyPdf.h"

#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/Platform.h"
#include "platform/http/BundleResource.h"
#include "platform/http/HttpClient.h"
#include "util/MyUtils.h"
#include "viewers/MyPdfReaderViewController.h"

namespace {

// Bundled documents are small; this only keeps a stray huge file out of memory.
constexpr std::int64_t kMaxResourceBytes = 256LL * 1024 * 1024;

MyMedia::SharedBytes share(platform::http::Bytes bytes) {
    return std::make_shared<const MyMedia::Bytes>(std::move(bytes));
}

} // namespace

void MyPdf::showPdf(ui::ViewController* screen, const std::string& identifier,
                    Completion completion) const {
    MyUtils::logCurrentMethod("MyPdf:showPdf");
    if (!data_ && MyUtils::isStringEmptyOrNull(url_) && MyUtils::isStringEmptyOrNull(resourceName_))
        return;

    MyMedia::SharedBytes bytes;
    // A "null" text marks a missing value, as in the records.
    if (!MyUtils::isStringEmptyOrNull(resourceName_)) {
        // The resource's file name is the whole name (name, ".", extension); the bundle scheme
        // keeps the read inside the resource folder.
        auto read = platform::http::readBundleUrl(
            platform::Paths::resources(),
            "bundle:" + platform::http::encodeComponent(*resourceName_), kMaxResourceBytes);
        if (read)
            bytes = share(std::move(read).value());
        else
            platform::log("MyPdf: resource " + *resourceName_ +
                          " not read: " + read.error().message);
    } else if (!MyUtils::isStringEmptyOrNull(url_)) {
        auto read = platform::http::HttpClient::shared()->readAll(*url_);
        if (read)
            bytes = share(std::move(read).value());
        else
            platform::log("MyPdf: " + read.error().message);
    } else {
        bytes = data_;
    }
    showPdfFromData(bytes, screen, identifier, std::move(completion));
}

void MyPdf::showPdfFromData(MyMedia::SharedBytes data, ui::ViewController* screen,
                            const std::string& identifier, Completion completion) const {
    (void)identifier;
    MyUtils::logCurrentMethod("MyPdf:showPdfFromData");
    const auto path =
        platform::current().paths->documents() / (MyUtils::getCurrentTimestampString() + ".pdf");
    std::optional<std::string> failure = "no bytes";
    if (data)
        failure = platform::writeFileAtomically(
            path, std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
    if (failure) platform::log("Pdf was not successfully saved.");

    if (!screen) return;
    auto host = std::make_shared<MyPdfReaderViewController>(path.string(), screen);
    screen->presentViewController(host, true, [completion = std::move(completion)] {
        if (completion) completion(std::nullopt);
    });
}
