#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

class MyDataManager;
class MyCoreDataManager;
class MyDBManager;
class MyNetworkManager;
class MyPushManager;

// The service locator: the only way code reaches the five long-lived managers. Each is created
// on first use and kept for the process; tests replace them with set…() or drop them with
// resetForTests().
class MyApp {
public:
    MyApp() = delete;

    static std::shared_ptr<MyDataManager> dataManager();
    static std::shared_ptr<MyCoreDataManager> coreDataManager();
    static std::shared_ptr<MyDBManager> dbManager();
    static std::shared_ptr<MyNetworkManager> networkManager();
    static std::shared_ptr<MyPushManager> pushManager();

    // Sends initialize to the data manager, the object-store manager, the store facade, the
    // network manager and the push manager, in that order.
    static void configure();
    // When the store is replaced by an empty one, under the store lock: forgets the stamps and
    // year flags that described the old one.
    static void forgetStoreContents();
    // After the store was replaced by an empty one (main thread): has the cloud report every
    // record again.
    static void storeWasReplaced();

    // "MY_LC_FIRST_OPENING_DONE": "YES" once the first synchronisation has ended.
    static constexpr const char* kKeyFirstOpeningDone = "MY_LC_FIRST_OPENING_DONE";
    static void setFirstOpeningDone();
    static bool isFirstOpeningDone();

    // The distance-learning web site: the constant "FAD_WEBSITE" when stored (even empty), else
    // the default kept in settings under "DEFAULT_FAD_WEBSITE" (kDefaultFADWebSite when unset).
    static constexpr const char* kKeyDefaultFADWebSite = "DEFAULT_FAD_WEBSITE";
    static constexpr const char* kDefaultFADWebSite = "https://fad.quorvel-education.example";
    static std::string getFADWebSite();
    static void openFADWebSite();

    // The favourites screen is open at most once: when it is not open, marks it open and runs
    // `pushFavorites` (the UI creates and pushes the screen); otherwise does nothing.
    static void openIfPossibleFavorite(const std::function<void()>& pushFavorites);
    static void closeFavoriteActivity();
    static bool isFavoriteActivityOpened();

    // The end of the process, whatever ends it (the app's quit, or an exit() called elsewhere, as
    // a toolkit does when its display is lost): background work stops at its next safe point,
    // the tree file's reading and watching end, the last save runs, and the managers go, which
    // closes the store. Only the first call does this. On the main thread, holding no store lock,
    // before any static object the background work uses is destroyed.
    static void endProcess();

    // The push-messaging token as the application delegate receives it.
    static void deliverPushToken(const std::string& token);

    static void setDataManager(std::shared_ptr<MyDataManager> m);
    static void setCoreDataManager(std::shared_ptr<MyCoreDataManager> m);
    static void setDBManager(std::shared_ptr<MyDBManager> m);
    static void setNetworkManager(std::shared_ptr<MyNetworkManager> m);
    static void setPushManager(std::shared_ptr<MyPushManager> m);
    // Drops every manager and clears the favourites flag.
    static void resetForTests();
};
