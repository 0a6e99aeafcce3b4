#pragma once

#include "model/MyNews.h"

#include <optional>
#include <string>

// Reads news from the store and records the media entries of synchronised news.
class MyNewsManager {
public:
    std::optional<MyNews> getNews(const std::string& newsId) const;
    // One media entry per media element of the item, in list order; none for an item without
    // id, whose row is refused.
    void saveNews(const MyNews& news);
    // Creates or updates the entry of one element: a new entry, or a changed file (thumbnail)
    // address, marks the bytes (thumbnail) not valid.
    void checkMedia(const MyNews_Media& media, const std::string& newsId);
    void initialize();
};
