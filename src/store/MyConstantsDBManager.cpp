/*
 * Reads and writes constants kept as one DB_Constants row per id, with the constant's details
 * stored as JSON text in that row. insertUpdateConstant loads the stored constant or starts a new
 * one carrying only the id, lays the dictionary over it and hands it to save, which finds or
 * creates the row, writes its JSON and saves the store. Each method takes the store lock, and the
 * methods call one another with it already held on the same thread.
 */
#include "store/MyConstantsDBManager.h"

#include "model/RecordConversion.h"
#include "platform/Log.h"
#include "store/StoreLock.h"
#include "store/StoreManagerSupport.h"
#include "util/MyUtils.h"

std::shared_ptr<DB_Constants>
MyConstantsDBManager::getDBConstantsById(const std::string& constantId) {
    MyUtils::logCurrentMethod("MyConstantsDBManager:getDBConstantsById");
    store::StoreLock lock;
    // Callers read a null result as "no constant stored under this id".
    return store::support::rowByKey<DB_Constants>(constantId);
}

std::optional<MyConstant> MyConstantsDBManager::getConstantsById(const std::string& constantId) {
    MyUtils::logCurrentMethod("MyConstantsDBManager:getConstantsById");
    store::StoreLock lock;
    auto row = getDBConstantsById(constantId);
    if (!row) return std::nullopt;
    return constantFromDB(*row);
}

MyConstant MyConstantsDBManager::constantFromDB(const DB_Constants& row) {
    MyUtils::logCurrentMethod("MyConstantsDBManager:constantFromDB");
    store::StoreLock lock;
    MyConstant constant;
    // A row without details JSON gives a default constant whose details were never set from JSON.
    if (auto json = row.json_details()) constant.details.setFromJson(*json);
    return constant;
}

MyConstant MyConstantsDBManager::insertUpdateConstant(const std::string& constantId,
                                                      const platform::Json& dictionary) {
    MyUtils::logCurrentMethod("MyConstantsDBManager:insertUpdateConstant");
    // Held across lookup, conversion and save, so two callbacks for one id cannot interleave.
    store::StoreLock lock;
    MyConstant constant;
    // A stored constant keeps every field the dictionary does not set; a new one has only its id
    // before the dictionary is applied.
    if (auto stored = getConstantsById(constantId))
        constant = std::move(*stored);
    else
        constant.details.constantId = constantId;
    constant.setFromDictionary(dictionary);
    // save skips a blank id, so with a blank id the merged constant is returned but never stored.
    save(constant);
    return constant;
}

void MyConstantsDBManager::save(const MyConstant& constant) {
    MyUtils::logCurrentMethod("MyConstantsDBManager:save");
    store::StoreLock lock;
    const std::string& constantId = constant.details.constantId;
    if (MyUtils::isBlankId(constantId)) {
        // Every record without an id would share one row under the empty key.
        platform::log("MyConstantsDBManager:save: record without id not stored");
        return;
    }
    auto row = getDBConstantsById(constantId);
    // A missing row is created; if creation yields null, the constant is dropped without a log
    // line.
    if (!row) {
        row = store::support::createRow<DB_Constants>();
        if (!row) return;
        row->setConstantId(constantId);
    }
    row->setJson_details(constant.details.getJson(DATA_FOR_DATABASE));
    store::support::saveStore();
}
