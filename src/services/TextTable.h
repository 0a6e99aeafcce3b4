#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

namespace services {

// Texts keyed by their content, for the few distinct texts of a facet (cities, kinds, the pieces
// of profession lists) met over and over in one filtering: open addressing with a hash of the
// length and the outer bytes, which is all that tells such texts apart cheaply; equal hashes are
// settled by comparing the texts.
template <class V> class TextTable {
public:
    TextTable() : slots_(64) {}

    // The value of the text and whether it was just added (default-made).
    std::pair<V*, bool> find(std::string_view text) {
        if (2 * (used_ + 1) > slots_.size()) grow();
        Slot& slot = locate(text, hash(text));
        if (slot.used) return {&slot.value, false};
        slot.used = true;
        slot.key = text;
        ++used_;
        return {&slot.value, true};
    }

private:
    struct Slot {
        std::string_view key;
        std::uint64_t hash = 0;
        bool used = false;
        V value{};
    };

    static std::uint64_t load(const char* p, std::size_t n) {
        std::uint64_t v = 0;
        std::memcpy(&v, p, n);
        return v;
    }
    static std::uint64_t hash(std::string_view t) {
        constexpr std::uint64_t k = 0x9E3779B97F4A7C15ull;
        std::uint64_t h = (t.size() + 1) * k;
        if (t.size() >= 8) {
            h = (h ^ load(t.data(), 8)) * k;
            h ^= load(t.data() + t.size() - 8, 8);
        } else if (!t.empty()) {
            h ^= load(t.data(), t.size());
        }
        h *= k;
        return h ^ (h >> 29);
    }
    Slot& locate(std::string_view text, std::uint64_t h) {
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = h & mask;; i = (i + 1) & mask) {
            Slot& slot = slots_[i];
            if (!slot.used) {
                slot.hash = h;
                return slot;
            }
            if (slot.hash == h && slot.key == text) return slot;
        }
    }
    void grow() {
        std::vector<Slot> old(slots_.size() * 2);
        old.swap(slots_);
        for (auto& slot : old)
            if (slot.used) locate(slot.key, slot.hash) = std::move(slot);
    }

    std::vector<Slot> slots_;
    std::size_t used_ = 0;
};

} // namespace services
