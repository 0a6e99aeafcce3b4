/*
 * Maps each of five fixed language ids to a localisation key, two icon file names and a language
 * prefix; lookups by an unknown id answer an empty string. The menu language is the one stored in
 * settings or, when none is stored, the first preferred language matched by prefix against the
 * table, else "ENGLISH". Preferred languages come from a function given at construction or, by
 * default, from the process environment, read anew on each call. Names go through a localizer hook
 * shared by the whole process and guarded by a mutex.
 */
#include "services/MyLanguageManager.h"

#include "platform/Platform.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace {

constexpr const char* kMenuLanguageKey = "KEY_MENU_LANGUAGE";

struct Language {
    const char* id;
    const char* nameKey;
    const char* menuIcon;
    const char* icon;
    const char* prefix;
};

// Table order sets each language's index in getLanguageIndex and the order of getAllLanguageIDs.
// The prefix is compared with the part of a tag before its first '-'.
constexpr Language kLanguages[] = {
    {"ENGLISH", "strlocLanguageEnglish", "language_menu_icon_english.png",
     "language_icon_english.png", "en"},
    {"ITALIAN", "strlocLanguageItalian", "language_menu_icon_italian.png",
     "language_icon_italian.png", "it"},
    {"FRENCH", "strlocLanguageFrench", "language_menu_icon_french.png", "language_icon_french.png",
     "fr"},
    {"GERMAN", "strlocLanguageGerman", "language_menu_icon_german.png", "language_icon_german.png",
     "de"},
    {"SPANISH", "strlocLanguageSpanish", "language_menu_icon_spanish.png",
     "language_icon_spanish.png", "es"},
};

// Linear search by exact, case-sensitive id; null for an unknown id, which callers turn into an
// empty string.
const Language* find(const std::string& id) {
    for (const auto& l : kLanguages)
        if (id == l.id) return &l;
    return nullptr;
}

// Guards the localizer slot; readers copy the function under the lock and call it after releasing
// it, so a slow localizer or one that calls setLocalizer cannot block or deadlock.
std::mutex localizerMutex;
MyLanguageManager::Localizer& localizerSlot() {
    static MyLanguageManager::Localizer l;
    return l;
}

} // namespace

void MyLanguageManager::setLocalizer(Localizer localizer) {
    std::lock_guard lock(localizerMutex);
    localizerSlot() = std::move(localizer);
}

MyLanguageManager& MyLanguageManager::instance() {
    // Allocated once and never deleted, so no destructor runs at process exit.
    static MyLanguageManager* shared = new MyLanguageManager(); // kept for the process
    return *shared;
}

// An empty function is replaced by one that reads the environment on every call, so later changes
// to the environment are seen by setDefaultMenuLanguage.
MyLanguageManager::MyLanguageManager(PreferredLanguages preferred)
    : preferred_(preferred ? std::move(preferred)
                           : [] { return preferredLanguagesFromEnvironment(); }) {
    initialize();
}

void MyLanguageManager::initialize() {
    // Cleared first so that calling initialize again does not duplicate the ids.
    allLanguages_.clear();
    for (const auto& l : kLanguages)
        allLanguages_.emplace_back(l.id);
}

std::string MyLanguageManager::getLocalizedString(const std::string& id) const {
    const Language* l = find(id);
    if (!l) return "";
    Localizer localizer;
    {
        std::lock_guard lock(localizerMutex);
        localizer = localizerSlot();
    }
    // Without a localizer the key itself is the name, e.g. "strlocLanguageItalian" for "ITALIAN".
    return localizer ? localizer(l->nameKey) : std::string(l->nameKey);
}

std::string MyLanguageManager::getMenuIcon(const std::string& id) const {
    const Language* l = find(id);
    return l ? l->menuIcon : "";
}

std::string MyLanguageManager::getIcon(const std::string& id) const {
    const Language* l = find(id);
    return l ? l->icon : "";
}

std::int32_t MyLanguageManager::getLanguageIndex(const std::string& id) const {
    auto it = std::find(allLanguages_.begin(), allLanguages_.end(), id);
    // An unknown id answers 0, the same index as "ENGLISH", the first table entry.
    return it == allLanguages_.end() ? 0 : static_cast<std::int32_t>(it - allLanguages_.begin());
}

std::string MyLanguageManager::setDefaultMenuLanguage() const {
    auto languages = preferred_();
    if (languages.empty()) return "ENGLISH";
    const std::string& first = languages.front();
    // "it-IT" gives "it"; a tag without '-' is taken whole, since find returns npos and substr
    // runs to the end. "pt-BR" gives "pt", which matches no entry, so "ENGLISH" is answered.
    std::string prefix = first.substr(0, first.find('-'));
    for (const auto& l : kLanguages)
        if (prefix == l.prefix) return l.id;
    return "ENGLISH";
}

std::string MyLanguageManager::getMenuLanguage() const {
    // A stored value is returned as it is, without checking it against the table.
    if (auto stored = platform::current().settings->string(kMenuLanguageKey)) return *stored;
    return setDefaultMenuLanguage();
}

void MyLanguageManager::changeMenuLanguage(const std::optional<std::string>& id) {
    // An empty optional leaves the stored choice unchanged.
    if (!id) return;
    platform::current().settings->setString(kMenuLanguageKey, *id);
}

std::string MyLanguageManager::languageTagFromLocale(std::string_view locale) {
    auto cut = locale.find_first_of(".@");
    std::string tag(locale.substr(0, cut));
    // "C.UTF-8" is cut to "C" first, so it also names no language.
    if (tag == "C" || tag == "POSIX") return "";
    std::replace(tag.begin(), tag.end(), '_', '-');
    return tag;
}

std::vector<std::string>
MyLanguageManager::preferredLanguagesFromEnvironment(const Environment& env) {
    // A given env replaces the process environment for every lookup below.
    auto getenv = [&](const char* name) { return env ? env(name) : std::getenv(name); };
    std::vector<std::string> out;
    auto add = [&](std::string_view locale) {
        std::string tag = languageTagFromLocale(locale);
        if (!tag.empty() && std::find(out.begin(), out.end(), tag) == out.end()) out.push_back(tag);
    };
    // GNU gettext reads LANGUAGE only when a locale other than C is in force.
    const char* language = getenv("LANGUAGE");
    // LANGUAGE is split on ':' keeping empty entries such as the middle one of "fr::de"; add drops
    // them later because their tag is empty.
    std::vector<std::string> listed;
    if (language) {
        std::string_view rest(language);
        while (!rest.empty()) {
            auto colon = rest.find(':');
            listed.emplace_back(rest.substr(0, colon));
            if (colon == std::string_view::npos) break;
            rest.remove_prefix(colon + 1);
        }
    }
    std::string locale;
    // The first variable that is set and non-empty wins; LANGUAGE is not one of them.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = getenv(name);
        if (v && *v) {
            locale = v;
            break;
        }
    }
    // Example: LANGUAGE="fr:de" and LANG="it_IT.UTF-8" give ["fr", "de", "it-IT"]; with LANG="C"
    // the list is ignored and the result is empty, so the menu falls back to "ENGLISH".
    if (!languageTagFromLocale(locale).empty())
        for (const auto& l : listed)
            add(l);
    // The locale's tag comes last and is skipped when LANGUAGE already listed it: LANGUAGE="it_IT"
    // with LANG="it_IT.UTF-8" yields one "it-IT".
    add(locale);
    return out;
}
