#pragma once

#include <QString>
#include <QStringList>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace ui {

// The localised texts: key → text from resources/strings/<lang>.json. A missing key reads as the
// key itself. Format texts take "%@", "%d", "%ld", "%i" (in order) or "%N$@" (by position);
// "%%" is a percent sign. Arguments are inserted as they are and never read as a format.
class Strings {
public:
    static Strings& shared();

    // Loads the table of a language ("it", "en"); an unknown language falls back to Italian.
    // Returns false when no table could be read.
    bool load(const std::string& language);
    // The language the user's locale asks for, when a table exists for it; else "it".
    static std::string preferredLanguage();
    // The locale of date texts shown beside the strings of `language`: the user's locale when it
    // speaks that language (its region's conventions stay), else the language itself, so that
    // one language is on screen.
    static std::string dateLocale(const std::string& language);
    std::string language() const;

    QString text(const QString& key) const;
    QString format(const QString& key, const QStringList& args) const;

    // Fills a format text (see above) safely.
    static QString fill(const QString& format, const QStringList& args);

private:
    mutable std::mutex mutex_;
    std::string language_;
    std::map<QString, QString> table_;
    bool loaded_ = false;
};

// A UTF-8 text of the model as Qt holds it; an absent text is empty.
QString qstr(const std::string& text);
QString qstr(const std::optional<std::string>& text);

// Shorthands for the shared table.
QString loc(const char* key);
QString locFormat(const char* key, const QStringList& args);

} // namespace ui
