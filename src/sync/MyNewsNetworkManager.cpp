/*
 * Keeps news in step with the "News" node. One query, ordered by each item's update stamp and
 * started at the stored stamp, feeds store(). store() inserts the item and saves it through the
 * news manager in one save group. Live reports also arrange for the stamp to be saved once their
 * rows are committed; checkNews stores without moving it.
 */
#include "sync/MyNewsNetworkManager.h"

#include "services/MyApp.h"
#include "services/MyDataManager.h"
#include "services/MyNewsManager.h"
#include "store/MyCoreDataManager.h"
#include "store/MyDBManager.h"
#include "store/MyNewsDBManager.h"
#include "sync/MyUpdateManager.h"
#include "util/MyUtils.h"

MyNewsNetworkManager::MyNewsNetworkManager()
    : MySynchManager({"MyNewsNetworkManager", "synchNews", "EVENT_NEWS_ADDED", "EVENT_NEWS_UPDATED",
                      "getAllNews", "checkNews", "MyNewsNetworkManager"}) {}

platform::rtdb::DatabaseReference MyNewsNetworkManager::getNews() const {
    return root().child("News");
}

platform::rtdb::DatabaseReference MyNewsNetworkManager::getNewsPath(const std::string& id) const {
    return getNews().child(id);
}

void MyNewsNetworkManager::initialize() {
    synchNews();
}

void MyNewsNetworkManager::synchNews() {
    logMethod("MyNewsNetworkManager:synchNews");
    std::lock_guard lock(synchObject_);
    // An update listener already recorded for this node means the query is running, so a second
    // call attaches nothing.
    if (getHandlerForPath(getNews().toString(), MyNetworkDataHandler::HANDLER_TYPE_UPDATE)) return;
    auto stamp = MyUpdateManager::instance().getLastUpdate_News();
    std::string start = MyUtils::isStringEmptyOrNull(stamp) ? kFirstStamp : *stamp;
    // The start is fixed for the process: stamps written meanwhile count at the next launch.
    attachOnce(getNews().orderByChild("details/timestamp_update").startAt(start));
}

void MyNewsNetworkManager::getAllNews() {
    readAll();
}

void MyNewsNetworkManager::checkNews(const std::string& id, Completion completion) {
    readOne<MyNews>(
        id,
        [](const std::string& key, const platform::Json& value) {
            // live is false here, so a single read never moves the news stamp.
            return storeNews(key, value, false);
        },
        std::move(completion));
}

void MyNewsNetworkManager::store(const std::string& key, const platform::Json& value, bool live) {
    storeNews(key, value, live);
}

MyNews MyNewsNetworkManager::storeNews(const std::string& key, const platform::Json& value,
                                       bool live) {
    MyNews news;
    std::uint64_t generation = 0;
    {
        // The news item and its media entries are saved together.
        MyCoreDataManager::SaveGroup group;
        // The generation is read in the same save group as the writes, so whenCommitted waits for
        // the commit that holds these rows.
        generation = MyApp::coreDataManager()->storeGeneration();
        news = MyApp::dbManager()->newsDBManager()->insertUpdateNews(key, value);
        // Without a news manager the item is still stored in the database; only the save through
        // the news manager is skipped.
        if (auto newsManager = MyApp::dataManager()->newsManager()) newsManager->saveNews(news);
    }
    // The news query of the next start begins at the stamp: it moves only with committed rows.
    if (live)
        MyApp::coreDataManager()->whenCommitted(
            generation, [stamp = news.details.timestamp_update] {
                MyUpdateManager::instance().saveLastUpdate_News(stamp);
            });
    return news;
}
