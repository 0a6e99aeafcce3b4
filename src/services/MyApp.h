#pragma once

#include <atomic>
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

    static void setDataManager(std::shared_ptr<MyDataManager> m);
    static void setCoreDataManager(std::shared_ptr<MyCoreDataManager> m);
    static void setDBManager(std::shared_ptr<MyDBManager> m);
    static void setNetworkManager(std::shared_ptr<MyNetworkManager> m);
    static void setPushManager(std::shared_ptr<MyPushManager> m);
    // Drops every manager and clears the favourites flag.
    static void resetForTests();
};
