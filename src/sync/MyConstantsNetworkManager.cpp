/*
 * Ties the Constants node under the shared root to the store's constants through MySynchManager.
 * initialize attaches the listeners via synchConstants, and each reported child reaches store,
 * which hands key and JSON to the constants DB manager.
 */
#include "sync/MyConstantsNetworkManager.h"

#include "services/MyApp.h"
#include "store/MyConstantsDBManager.h"
#include "store/MyDBManager.h"

MyConstantsNetworkManager::MyConstantsNetworkManager()
    : MySynchManager({"MyConstantsNetworkManager", "synchConstants", "EVENT_CONSTANTS_ADDED",
                      "EVENT_CONSTANTS_UPDATED", "getAllConstants", "checkConstant",
                      "MyConstantsNetworkManager"}) {}

platform::rtdb::DatabaseReference MyConstantsNetworkManager::getConstants() const {
    return root().child("Constants");
}

platform::rtdb::DatabaseReference
MyConstantsNetworkManager::getConstantPath(const std::string& id) const {
    return getConstants().child(id);
}

void MyConstantsNetworkManager::initialize() {
    synchConstants();
}

void MyConstantsNetworkManager::synchConstants() {
    logMethod("MyConstantsNetworkManager:synchConstants");
    attachOnce(getConstants());
}

void MyConstantsNetworkManager::getAllConstants() {
    readAll();
}

void MyConstantsNetworkManager::checkConstant(const std::string& id, Completion completion) {
    // readOne<MyConstant> gets the same insert that store() makes, here with its result returned
    // from the lambda.
    readOne<MyConstant>(
        id,
        [](const std::string& key, const platform::Json& value) {
            return MyApp::dbManager()->constantsDBManager()->insertUpdateConstant(key, value);
        },
        std::move(completion));
}

// The live flag is ignored, so a listener report and a one-off read are stored alike.
void MyConstantsNetworkManager::store(const std::string& key, const platform::Json& value, bool) {
    MyApp::dbManager()->constantsDBManager()->insertUpdateConstant(key, value);
}
