#pragma once

#include "services/MyApp.h"
#include "store/MyCoreDataManager.h"
#include "store/Predicate.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Steps the store managers share: a row by its key, a new row, the save after a write.
namespace store::support {

// The rows of the entity matching the predicate; empty when none match or the fetch fails.
template <class Row> std::vector<std::shared_ptr<Row>> rowsMatching(const Predicate& predicate) {
    std::vector<std::shared_ptr<Row>> out;
    auto rows =
        MyApp::coreDataManager()->fetchEntitiesOfType(Row::entityDescription().name(), predicate);
    if (!rows) return out;
    out.reserve(rows->size());
    for (auto& r : *rows)
        if (auto row = std::dynamic_pointer_cast<Row>(r)) out.push_back(std::move(row));
    return out;
}

// The first row whose key attribute equals the id; null when there is none or the fetch fails.
template <class Row> std::shared_ptr<Row> rowByKey(const std::string& id) {
    const auto& entity = Row::entityDescription();
    auto rows = MyApp::coreDataManager()->fetchEntitiesOfType(
        entity.name(), Predicate::equal(entity.attributes()[entity.keyIndex()].name, id));
    if (!rows || rows->empty()) return nullptr;
    return std::dynamic_pointer_cast<Row>(rows->front());
}

template <class Row> std::shared_ptr<Row> createRow() {
    return std::dynamic_pointer_cast<Row>(
        MyApp::coreDataManager()->createEntity(Row::entityDescription().name()));
}

// Every store-manager write ends here: save now and stamp the last-write time.
inline void saveStore() {
    MyApp::coreDataManager()->saveWithCompletion([] {});
}

// Which store the file is now (see MyCoreDataManager::storeGeneration).
inline std::uint64_t storeGeneration() {
    return MyApp::coreDataManager()->storeGeneration();
}

} // namespace store::support
