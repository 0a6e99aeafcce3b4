/*
 * Filters mailto: addresses down to their mail fields. isMailLink checks the scheme in any letter
 * case. mailtoWithMailFieldsOnly then drops the fragment and keeps the recipients as written. It
 * walks the query field by field and keeps a field only when its name, decoded by fieldName, is on
 * the kept list.
 */
#include "ui/MailLink.h"

#include <array>
#include <cctype>

namespace ui {

namespace {

constexpr std::string_view kScheme = "mailto:";

char lower(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = lower(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// A field's name as the mail program reads it: percent-decoded, in lower case.
std::string fieldName(std::string_view field) {
    const std::string_view name = field.substr(0, field.find('='));
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        // A "%" needs two characters after it; with fewer, or with a character that is not a hex
        // digit, it is copied as it is. So "%73ubject" reads as "subject" and is matched like the
        // plain name.
        if (name[i] == '%' && i + 2 < name.size()) {
            const int hi = hexValue(name[i + 1]), lo = hexValue(name[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += lower(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out += lower(name[i]);
    }
    return out;
}

bool isMailField(const std::string& name) {
    static constexpr std::array<std::string_view, 5> kKept = {"to", "cc", "bcc", "subject", "body"};
    for (auto kept : kKept)
        if (name == kept) return true;
    return false;
}

} // namespace

bool isMailLink(std::string_view address) {
    if (address.size() < kScheme.size()) return false;
    for (std::size_t i = 0; i < kScheme.size(); ++i)
        if (lower(address[i]) != kScheme[i]) return false;
    return true;
}

std::optional<std::string> mailtoWithMailFieldsOnly(std::string_view address) {
    if (!isMailLink(address)) return std::nullopt;
    std::string_view rest = address.substr(kScheme.size());
    // Trace: "MAILTO:a@b?attach=x&Subject=Hi#f" loses "#f", keeps "a@b", drops "attach=x" and
    // gives "mailto:a@b?Subject=Hi"; the scheme is written in lower case whatever case it came in.
    rest = rest.substr(0, rest.find('#'));
    const std::size_t question = rest.find('?');
    std::string out = "mailto:";
    out += rest.substr(0, question);
    if (question == std::string_view::npos) return out;
    std::string_view query = rest.substr(question + 1);
    char separator = '?';
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view field = query.substr(0, amp);
        // Empty fields from "&&" are skipped; the first kept field gets "?" and the rest get "&".
        if (!field.empty() && isMailField(fieldName(field))) {
            out += separator;
            out += field;
            separator = '&';
        }
        if (amp == std::string_view::npos) break;
        query = query.substr(amp + 1);
    }
    return out;
}

} // namespace ui
