#include "store/StoreLock.h"

#include "services/MyApp.h"
#include "store/MyDBManager.h"

namespace store {

StoreLock::StoreLock() : mutex_(MyApp::dbManager()->dbSynchObject()) {
    if (mutex_) mutex_->lock();
}

StoreLock::~StoreLock() {
    if (mutex_) mutex_->unlock();
}

} // namespace store
