/*
 * Keeps news records in DB_News, with details, links and media lists each stored as a JSON text of
 * its own. insertUpdateNews reads the stored record, lays the cloud dictionary over it and writes
 * it back through save, all under one hold of the store lock. The getters and save take the lock
 * themselves, nested inside that hold.
 */
#include "store/MyNewsDBManager.h"

#include "model/RecordConversion.h"
#include "platform/Log.h"
#include "store/StoreLock.h"
#include "store/StoreManagerSupport.h"
#include "util/MyUtils.h"

std::shared_ptr<DB_News> MyNewsDBManager::getDBNewsById(const std::string& newsId) {
    MyUtils::logCurrentMethod("MyNewsDBManager:getDBNewsById");
    store::StoreLock lock;
    return store::support::rowByKey<DB_News>(newsId);
}

std::optional<MyNews> MyNewsDBManager::getNewsById(const std::string& newsId) {
    MyUtils::logCurrentMethod("MyNewsDBManager:getNewsById");
    store::StoreLock lock;
    auto row = getDBNewsById(newsId);
    if (!row) return std::nullopt;
    return newsFromDB(*row);
}

MyNews MyNewsDBManager::newsFromDB(const DB_News& row) {
    MyUtils::logCurrentMethod("MyNewsDBManager:newsFromDB");
    store::StoreLock lock;
    MyNews news;
    // A null column leaves that part default-constructed.
    if (auto json = row.json_details()) news.details.setFromJson(*json);
    if (auto json = row.json_links()) news.links.setFromJson(*json);
    if (auto json = row.json_medias()) news.medias.setFromJson(*json);
    return news;
}

MyNews MyNewsDBManager::insertUpdateNews(const std::string& newsId,
                                         const platform::Json& dictionary) {
    MyUtils::logCurrentMethod("MyNewsDBManager:insertUpdateNews");
    // Held across lookup, conversion and save, so two callbacks for one id cannot interleave.
    store::StoreLock lock;
    MyNews news;
    // An unknown id starts a new record that already carries the id, so save can store it.
    if (auto stored = getNewsById(newsId))
        news = std::move(*stored);
    else
        news.details.newsId = newsId;
    news.setFromDictionary(dictionary);
    save(news);
    return news;
}

void MyNewsDBManager::save(const MyNews& news) {
    MyUtils::logCurrentMethod("MyNewsDBManager:save");
    store::StoreLock lock;
    const std::string& newsId = news.details.newsId;
    // A blank id, as isBlankId judges it, is refused and logged.
    if (MyUtils::isBlankId(newsId)) {
        // Every record without an id would share one row under the empty key.
        platform::log("MyNewsDBManager:save: record without id not stored");
        return;
    }
    auto row = getDBNewsById(newsId);
    if (!row) {
        row = store::support::createRow<DB_News>();
        // createRow may give null; nothing is then written.
        if (!row) return;
        row->setNewsId(newsId);
    }
    // All three parts are rewritten in their database form on every save.
    row->setJson_details(news.details.getJson(DATA_FOR_DATABASE));
    row->setJson_links(news.links.getJson(DATA_FOR_DATABASE));
    row->setJson_medias(news.medias.getJson(DATA_FOR_DATABASE));
    store::support::saveStore();
}
