#pragma once

#include "model/MyConstant.h"
#include "platform/Json.h"
#include "store/DB_Constants.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// Constants in DB_Constants, each as the JSON text of its details part. Every operation holds the
// store lock.
class MyConstantsDBManager {
public:
    std::shared_ptr<DB_Constants> getDBConstantsById(const std::string& constantId);
    std::optional<MyConstant> getConstantsById(const std::string& constantId);
    MyConstant constantFromDB(const DB_Constants& row);
    // The stored record (or a new one) with the cloud dictionary laid over it, saved.
    MyConstant insertUpdateConstant(const std::string& constantId,
                                    const platform::Json& dictionary);
    // Writes the record's row; a record without an id is not stored.
    void save(const MyConstant& constant);
};
