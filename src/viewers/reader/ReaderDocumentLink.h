#pragma once

#include "platform/pdf/Geometry.h"
#include "platform/pdf/Object.h"

#include <memory>

// One link annotation of a page: its dictionary and its rectangle in the page view's
// coordinates (whole numbers; a side may be negative).
class ReaderDocumentLink {
public:
    static std::shared_ptr<ReaderDocumentLink> newWithRect(platform::pdf::Rect rect,
                                                           platform::pdf::Object dictionary) {
        return std::make_shared<ReaderDocumentLink>(rect, std::move(dictionary));
    }
    ReaderDocumentLink(platform::pdf::Rect rect, platform::pdf::Object dictionary)
        : rect_(rect), dictionary_(std::move(dictionary)) {}
    const platform::pdf::Rect& rect() const { return rect_; }
    const platform::pdf::Object& dictionary() const { return dictionary_; }

private:
    platform::pdf::Rect rect_;
    platform::pdf::Object dictionary_;
};
