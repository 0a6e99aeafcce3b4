#pragma once

#include "model/MyNews.h"
#include "platform/Json.h"
#include "store/DB_News.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// News items in DB_News: details, links and media lists as three JSON texts. Every operation holds
// the store lock.
class MyNewsDBManager {
public:
    std::shared_ptr<DB_News> getDBNewsById(const std::string& newsId);
    std::optional<MyNews> getNewsById(const std::string& newsId);
    MyNews newsFromDB(const DB_News& row);
    // The stored record (or a new one) with the cloud dictionary laid over it, saved.
    MyNews insertUpdateNews(const std::string& newsId, const platform::Json& dictionary);
    // Writes the record's row; a record without an id is not stored.
    void save(const MyNews& news);
};
