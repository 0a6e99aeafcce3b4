/*
 * Looks a constant up by id in the store's constants table, and starts constants synchronisation
 * through the network manager's constants component.
 */
#include "services/MyConstantsManager.h"

#include "services/MyApp.h"
#include "store/MyConstantsDBManager.h"
#include "store/MyDBManager.h"
#include "sync/MyConstantsNetworkManager.h"
#include "sync/MyNetworkManager.h"
#include "util/MyUtils.h"

std::optional<MyConstant> MyConstantsManager::getConstant(const std::string& constantId) const {
    MyUtils::logCurrentMethod("MyConstantsManager:getConstant");
    return MyApp::dbManager()->constantsDBManager()->getConstantsById(constantId);
}

void MyConstantsManager::initialize() {
    MyUtils::logCurrentMethod("MyConstantsManager:initialize");
    // Only delegates: this class keeps no state of its own, so calling it again simply calls the
    // network side again.
    MyApp::networkManager()->constantsNetworkManager()->initialize();
}
