#include "services/MyApp.h"

#include "platform/Log.h"
#include "platform/Platform.h"
#include "platform/rtdb/Database.h"
#include "platform/rtdb/LocalBackend.h"
#include "services/MyAppDelegate.h"
#include "services/MyConstantsManager.h"
#include "services/MyDataManager.h"
#include "services/MyEventConstantsManager.h"
#include "services/MyPushManager.h"
#include "store/MyCoreDataManager.h"
#include "store/MyDBManager.h"
#include "store/StoreLock.h"
#include "sync/MyNetworkManager.h"
#include "sync/MyUpdateManager.h"
#include "util/MyUtils.h"

#include <mutex>

namespace {

// Accessors may be reached from background queues once listeners run; the guard makes every
// caller get the same object whoever comes first.
std::mutex slotsMutex;

struct Slots {
    std::shared_ptr<MyDataManager> data;
    std::shared_ptr<MyCoreDataManager> coreData;
    std::shared_ptr<MyDBManager> db;
    std::shared_ptr<MyNetworkManager> network;
    std::shared_ptr<MyPushManager> push;
};

Slots& slots() {
    static Slots s;
    return s;
}

std::atomic<bool> favoriteActivityOpened{false};
std::atomic<bool> processEnded{false};

template <typename T> std::shared_ptr<T> getOrCreate(std::shared_ptr<T> Slots::*member) {
    std::lock_guard lock(slotsMutex);
    auto& slot = slots().*member;
    if (!slot) slot = std::make_shared<T>();
    return slot;
}

template <typename T> void setSlot(std::shared_ptr<T> Slots::*member, std::shared_ptr<T> m) {
    std::lock_guard lock(slotsMutex);
    slots().*member = std::move(m);
}

} // namespace

std::shared_ptr<MyDataManager> MyApp::dataManager() {
    return getOrCreate(&Slots::data);
}
std::shared_ptr<MyCoreDataManager> MyApp::coreDataManager() {
    return getOrCreate(&Slots::coreData);
}
std::shared_ptr<MyDBManager> MyApp::dbManager() {
    return getOrCreate(&Slots::db);
}
std::shared_ptr<MyNetworkManager> MyApp::networkManager() {
    return getOrCreate(&Slots::network);
}
std::shared_ptr<MyPushManager> MyApp::pushManager() {
    return getOrCreate(&Slots::push);
}

void MyApp::configure() {
    dataManager()->initialize();
    coreDataManager()->initialize();
    dbManager()->initialize();
    networkManager()->initialize();
    pushManager()->initialize();
    coreDataManager()->setStoreForgetter([] { forgetStoreContents(); });
    coreDataManager()->setStoreReplacedHandler([] { storeWasReplaced(); });
}

void MyApp::forgetStoreContents() {
    // The stamps and year flags describe what the old store held: the new one needs all of it.
    // Forgotten at the replacement itself, so that no year is answered from the empty store as
    // read meanwhile.
    store::StoreLock lock;
    auto& settings = *platform::current().settings;
    settings.remove(MyUpdateManager::kKeyLastUpdateNews);
    settings.remove(MyUpdateManager::kKeyLastUpdateEvents);
    MyEventConstantsManager::forgetDownloadedYears();
}

void MyApp::storeWasReplaced() {
    // Listeners still running on the old store's behalf may have moved a stamp since; under the
    // store lock none is storing while the stamps are forgotten and the listeners start over.
    store::StoreLock lock;
    forgetStoreContents();
    networkManager()->resynchronise();
}

void MyApp::endProcess() {
    if (processEnded.exchange(true)) return;
    // A quit while the tree file is read does not wait for the whole of it.
    if (auto local = std::dynamic_pointer_cast<platform::rtdb::LocalBackend>(
            platform::rtdb::Database::instance()->backendPointer()))
        local->stop();
    // Stopped, not waited for: a first synchronisation would hold the end for seconds. Its runs
    // end at their next commit.
    if (auto pool =
            std::dynamic_pointer_cast<platform::ThreadPoolQueue>(platform::current().background))
        pool->stop();
    MyAppDelegate::instance()->applicationWillTerminate();
    std::weak_ptr<MyCoreDataManager> core;
    {
        Slots old;
        {
            std::lock_guard lock(slotsMutex);
            core = slots().coreData;
            std::swap(old, slots());
        }
    }
    if (!core.expired())
        platform::log("MyApp: the store stays open at the end: something still holds its manager");
}

void MyApp::deliverPushToken(const std::string& token) {
    // The push manager keeps a token reported before configure through its initialize.
    pushManager()->initializePushToken(token);
}

void MyApp::setFirstOpeningDone() {
    platform::current().settings->setString(kKeyFirstOpeningDone, "YES");
}

bool MyApp::isFirstOpeningDone() {
    return platform::current().settings->string(kKeyFirstOpeningDone) == "YES";
}

std::string MyApp::getFADWebSite() {
    if (auto constants = dataManager()->constantsManager()) {
        if (auto constant = constants->getConstant("FAD_WEBSITE")) return constant->details.value;
    }
    return platform::current().settings->string(kKeyDefaultFADWebSite).value_or(kDefaultFADWebSite);
}

void MyApp::openFADWebSite() {
    MyUtils::openUrlOnBrowser(getFADWebSite());
}

void MyApp::openIfPossibleFavorite(const std::function<void()>& pushFavorites) {
    bool expected = false;
    if (!favoriteActivityOpened.compare_exchange_strong(expected, true)) return;
    if (pushFavorites) pushFavorites();
}

void MyApp::closeFavoriteActivity() {
    favoriteActivityOpened = false;
}

bool MyApp::isFavoriteActivityOpened() {
    return favoriteActivityOpened;
}

void MyApp::setDataManager(std::shared_ptr<MyDataManager> m) {
    setSlot(&Slots::data, std::move(m));
}
void MyApp::setCoreDataManager(std::shared_ptr<MyCoreDataManager> m) {
    setSlot(&Slots::coreData, std::move(m));
}
void MyApp::setDBManager(std::shared_ptr<MyDBManager> m) {
    setSlot(&Slots::db, std::move(m));
}
void MyApp::setNetworkManager(std::shared_ptr<MyNetworkManager> m) {
    setSlot(&Slots::network, std::move(m));
}
void MyApp::setPushManager(std::shared_ptr<MyPushManager> m) {
    setSlot(&Slots::push, std::move(m));
}

void MyApp::resetForTests() {
    Slots old;
    {
        std::lock_guard lock(slotsMutex);
        std::swap(old, slots());
    }
    favoriteActivityOpened = false;
    processEnded = false;
    // old's managers are released here, outside the lock.
}
