#pragma once

#include "platform/Clock.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// One value of an archived record: text, integer, real, boolean, date, or an array of values.
struct PlistValue;
using PlistArray = std::vector<PlistValue>;
struct PlistDate {
    platform::TimePoint time;
    bool operator==(const PlistDate&) const = default;
};
struct PlistValue {
    std::variant<std::string, std::int64_t, double, bool, PlistDate, PlistArray> value;
    bool operator==(const PlistValue&) const = default;
};
// A record: values by key.
using PlistDictionary = std::map<std::string, PlistValue>;

// The keyed archiver of the reader: one record per XML property-list file, written atomically
// (a reader sees the old file or the new one, never a part). Reading also accepts binary
// property lists; entries of kinds a record never holds (data, nested dictionaries) are skipped.
class PlistArchive {
public:
    PlistArchive() = delete;

    // Archives larger than this are refused unread.
    static constexpr std::uintmax_t kMaxFileSize = 1024 * 1024;

    // An error text, or nullopt when the file was written.
    static std::optional<std::string> write(const std::filesystem::path& path,
                                            const PlistDictionary& record);
    // nullopt when the file is missing, too large, not a property list, or not a dictionary.
    static std::optional<PlistDictionary> read(const std::filesystem::path& path);

    // Dates are stored to the second (as XML property lists do), counted from the reference
    // date, 1 January 2001 00:00:00 UTC.
    static platform::TimePoint referenceDate();
};
