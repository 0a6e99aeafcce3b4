#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

namespace services {

namespace text_words {

static_assert(std::endian::native == std::endian::little, "words are read low byte first");

// Eight bytes from p, as they lie in memory.
inline std::uint64_t load(const char* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

inline std::uint64_t load4(const char* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// A text of fewer than eight bytes as one word, told apart from every other such text of the
// same length: overlapping halves from four bytes on, else the first, middle and last byte.
inline std::uint64_t shortWord(const char* p, std::size_t n) {
    if (n >= 4) return load4(p) | load4(p + n - 4) << 32;
    if (n == 0) return 0;
    return std::uint64_t(static_cast<unsigned char>(p[0])) |
           std::uint64_t(static_cast<unsigned char>(p[n / 2])) << 8 |
           std::uint64_t(static_cast<unsigned char>(p[n - 1])) << 16;
}

[[gnu::always_inline]] inline bool same(std::string_view a, std::string_view b) {
    const std::size_t n = a.size();
    if (n != b.size()) return false;
    if (n < 8) return shortWord(a.data(), n) == shortWord(b.data(), n);
    for (std::size_t i = 0; i + 8 < n; i += 8)
        if (load(a.data() + i) != load(b.data() + i)) return false;
    return load(a.data() + n - 8) == load(b.data() + n - 8);
}

} // namespace text_words

// Texts keyed by their content, for the few distinct texts of a facet (cities, kinds, the pieces
// of profession lists) met over and over in one filtering: open addressing, the whole text
// hashed a word at a time, equal hashes settled by comparing the texts.
template <class V> class TextTable {
public:
    TextTable() : slots_(64) {}

    // The value of the text and whether it was just added (default-made). Inlined: called per
    // piece of thousands of events, the call costs a fair share of the lookup.
    [[gnu::always_inline]] std::pair<V*, bool> find(std::string_view text) {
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

    [[gnu::always_inline]] static std::uint64_t hash(std::string_view t) {
        using text_words::load;
        constexpr std::uint64_t k0 = 0x9E3779B97F4A7C15ull, k1 = 0xC2B2AE3D27D4EB4Full;
        const std::size_t n = t.size();
        const char* p = t.data();
        std::uint64_t a, b = 0;
        if (n < 8) {
            a = text_words::shortWord(p, n);
        } else {
            a = load(p);
            b = load(p + n - 8);
            for (std::size_t i = 8; i + 8 < n; i += 8)
                a = std::rotl((a ^ load(p + i)) * k1, 31);
        }
        std::uint64_t h = a * k0 + std::rotl(b * k1, 32) + n;
        h = (h ^ (h >> 29)) * k0;
        return h ^ (h >> 32);
    }
    [[gnu::always_inline]] Slot& locate(std::string_view text, std::uint64_t h) {
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = h & mask;; i = (i + 1) & mask) {
            Slot& slot = slots_[i];
            if (!slot.used) {
                slot.hash = h;
                return slot;
            }
            if (slot.hash == h && text_words::same(slot.key, text)) return slot;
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

// Calls f with each comma-separated piece of the text, empty ones included (one piece for a
// text without commas, the empty piece for an empty text). Looks at eight bytes at a time.
template <class F> void forEachPiece(std::string_view text, F&& f) {
    constexpr std::uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    constexpr std::uint64_t commas = ones * static_cast<unsigned char>(',');
    const char* p = text.data();
    const char* const end = p + text.size();
    const char* start = p;
    while (true) {
        // The lowest flagged byte of the word is a comma; later flags may be false.
        while (end - p >= 8) {
            std::uint64_t w = text_words::load(p) ^ commas;
            std::uint64_t found = (w - ones) & ~w & highs;
            if (found) {
                p += std::countr_zero(found) / 8;
                break;
            }
            p += 8;
        }
        while (p < end && *p != ',')
            ++p;
        f(std::string_view(start, static_cast<std::size_t>(p - start)));
        if (p == end) return;
        start = ++p;
    }
}

} // namespace services
