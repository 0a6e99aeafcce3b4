#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The five menu languages, their names and icons, and the user's chosen menu language
// ("KEY_MENU_LANGUAGE").
class MyLanguageManager {
public:
    // The user's preferred languages, first the most preferred, as tags like "it-IT".
    using PreferredLanguages = std::function<std::vector<std::string>()>;
    using Localizer = std::function<std::string(const std::string& key)>;

    static MyLanguageManager& instance();
    // Until the app wires it, a name is its key.
    static void setLocalizer(Localizer localizer);

    // Calls initialize(). No preferred languages given: those of the user's locale settings.
    explicit MyLanguageManager(PreferredLanguages preferred = {});

    void initialize();
    std::vector<std::string> getAllLanguageIDs() const { return allLanguages_; }
    std::string getLocalizedString(const std::string& id) const;
    std::string getMenuIcon(const std::string& id) const;
    std::string getIcon(const std::string& id) const;
    std::int32_t getLanguageIndex(const std::string& id) const;
    std::string setDefaultMenuLanguage() const;
    std::string getMenuLanguage() const;
    void changeMenuLanguage(const std::optional<std::string>& id);

    // LANGUAGE (a ":" list), then LC_ALL, LC_MESSAGES and LANG, each as a tag; "C" and "POSIX"
    // name no language.
    using Environment = std::function<const char*(const char* name)>;
    static std::vector<std::string> preferredLanguagesFromEnvironment(const Environment& env = {});
    // "it_IT.UTF-8" and "it_IT@euro" → "it-IT"; "" for "C", "POSIX" or nothing.
    static std::string languageTagFromLocale(std::string_view locale);

private:
    PreferredLanguages preferred_;
    std::vector<std::string> allLanguages_;
};
