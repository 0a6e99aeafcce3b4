#pragma once

#include <cstddef>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

// A memory cache with a total cost limit: when the costs of its entries add up to more than the
// limit, the least recently used entries go first. An entry costlier than the whole limit is not
// kept (and evicts nothing). Thread-safe.
template <class Key, class Value> class CostCache {
public:
    CostCache(std::string name, std::size_t totalCostLimit)
        : name_(std::move(name)), limit_(totalCostLimit) {}

    const std::string& name() const { return name_; }
    std::size_t totalCostLimit() const { return limit_; }

    // The value, now the most recently used; nullopt when absent.
    std::optional<Value> objectForKey(const Key& key) {
        std::lock_guard lock(mutex_);
        auto it = index_.find(key);
        if (it == index_.end()) return std::nullopt;
        order_.splice(order_.end(), order_, it->second);
        return it->second->value;
    }

    void setObject(const Key& key, Value value, std::size_t cost) {
        std::lock_guard lock(mutex_);
        if (auto it = index_.find(key); it != index_.end()) erase(it->second);
        if (cost > limit_) return;
        order_.push_back(Entry{key, std::move(value), cost});
        index_[key] = std::prev(order_.end());
        total_ += cost;
        while (total_ > limit_ && !order_.empty())
            erase(order_.begin());
    }

    void removeObjectForKey(const Key& key) {
        std::lock_guard lock(mutex_);
        if (auto it = index_.find(key); it != index_.end()) erase(it->second);
    }

    void removeAllObjects() {
        std::lock_guard lock(mutex_);
        order_.clear();
        index_.clear();
        total_ = 0;
    }

    std::size_t totalCost() const {
        std::lock_guard lock(mutex_);
        return total_;
    }
    std::size_t count() const {
        std::lock_guard lock(mutex_);
        return index_.size();
    }

private:
    struct Entry {
        Key key;
        Value value;
        std::size_t cost;
    };
    using Iterator = typename std::list<Entry>::iterator;

    void erase(Iterator it) {
        total_ -= it->cost;
        index_.erase(it->key);
        order_.erase(it);
    }

    const std::string name_;
    const std::size_t limit_;
    mutable std::mutex mutex_;
    std::list<Entry> order_; // least recently used first
    std::unordered_map<Key, Iterator> index_;
    std::size_t total_ = 0;
};
