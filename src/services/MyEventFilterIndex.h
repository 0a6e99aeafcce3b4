#pragma once

#include "model/MyEvent.h"
#include "services/MyEventFilterManager.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

// A list of events read once for the facet helpers: every facet's text of every event as a
// number, and each text as the numbers of its pieces (the pieces of a comma-joined list, else
// the whole text), so a helper tests each distinct piece once and goes through the events by
// number, however often it is asked.
// The facets' candidates depend on the events alone and are kept after their first use. It
// refers to the events, which must outlive it and stay unchanged.
class MyEventFilterIndex {
public:
    using Facet = MyEventFilterManager::Facet;
    static constexpr std::uint32_t kNone = UINT32_MAX;

    // One facet's tested texts: each event's text by number, each distinct text by its pieces.
    struct Column {
        // Comma-joined lists, tested piece by piece.
        bool split = false;
        // The distinct pieces, in order of first appearance.
        std::vector<std::string> pieces;
        // Each event's text by number (texts numbered as they first appear; a list met again
        // may be numbered afresh); kNone for an unreadable start month.
        std::vector<std::uint32_t> texts;
        // Text t's pieces are pieceIds[pieceStart[t]] up to pieceIds[pieceStart[t + 1]]; a text
        // not split is its one piece.
        std::vector<std::uint32_t> pieceStart{0};
        std::vector<std::uint32_t> pieceIds;

        std::size_t textCount() const { return pieceStart.size() - 1; }
        std::span<const std::uint32_t> piecesOf(std::uint32_t text) const {
            return {pieceIds.data() + pieceStart[text], pieceIds.data() + pieceStart[text + 1]};
        }
        // The text again: its pieces joined by commas.
        std::string text(std::uint32_t text) const;
    };

    // Which facets' columns to read, in the order of the Facet values.
    using Facets = std::array<bool, 5>;
    static constexpr Facets kAllFacets{true, true, true, true, true};

    // Reads the given facets' columns; the others stay empty and must not be asked for.
    explicit MyEventFilterIndex(const std::vector<MyEvent>& events, Facets read = kAllFacets);
    // The same over shared events; events() is not available then.
    explicit MyEventFilterIndex(const MyEventList& events, Facets read = kAllFacets);
    MyEventFilterIndex(const MyEventFilterIndex&) = delete;
    MyEventFilterIndex& operator=(const MyEventFilterIndex&) = delete;

    // The events it was made from, when made from a plain list.
    const std::vector<MyEvent>& events() const { return *events_; }
    std::size_t size() const { return size_; }
    bool hasColumn(Facet facet) const { return read_[static_cast<std::size_t>(facet)]; }
    const Column& column(Facet facet) const { return columns_[static_cast<std::size_t>(facet)]; }

    // The facet's candidates from the catalogue's source over the events, in the facet's order
    // for the user's language, with their display forms; kept for the next call (made again
    // when the language or time zone changed). Event types come from the store, so those are
    // read on every call.
    struct Candidates {
        std::vector<std::string> values;
        std::vector<std::string> shown;
    };
    Candidates candidates(Facet facet, const MyEventFilterManager::Catalogue& catalogue) const;

private:
    template <class Events> void readColumns(const Events& events);

    const std::vector<MyEvent>* events_ = nullptr;
    std::size_t size_ = 0;
    Facets read_;
    std::array<Column, 5> columns_;
    // The candidates as last made, with the language and time zone they were made for.
    mutable std::array<std::optional<std::pair<std::string, Candidates>>, 5> candidates_;
};
