/*
 * Loads a table of texts for one language from a JSON file in the resources and serves it by key
 * through one shared instance, with a mutex guarding the table. text() loads the preferred
 * language on its first read when load() was never called. load() falls back to Italian when the
 * requested table can't be read. When neither can be read, the table stays empty and every key
 * reads as itself. fill() puts arguments into format texts without reading them as formats.
 */
#include "ui/Strings.h"

#include "platform/Json.h"
#include "platform/LocalCalendar.h"
#include "platform/Log.h"
#include "platform/Paths.h"

#include <QLocale>
#include <cstdlib>

namespace ui {

namespace {
std::filesystem::path tablePath(const std::string& language) {
    return platform::Paths::resources() / "strings" / (language + ".json");
}
} // namespace

Strings& Strings::shared() {
    static Strings s;
    return s;
}

std::string Strings::preferredLanguage() {
    // Only the first set variable counts, and its first two letters name the table. For example,
    // LC_ALL="de_DE.UTF-8" gives "de" when strings/de.json exists. When no table exists for those
    // letters, the search stops with Italian and does not try the next variable.
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(var);
        if (!v || !*v) continue;
        std::string lang(v, std::min<std::size_t>(2, std::strlen(v)));
        std::error_code ec;
        if (std::filesystem::exists(tablePath(lang), ec)) return lang;
        break;
    }
    return "it";
}

std::string Strings::dateLocale(const std::string& language) {
    std::string user = platform::LocalCalendar::localeFromEnvironment();
    // The user's locale is kept only when it starts with the language and either ends there or
    // goes on with '_'. For example, "en_GB" is kept for "en".
    if (user.size() >= language.size() && user.compare(0, language.size(), language) == 0 &&
        (user.size() == language.size() || user[language.size()] == '_'))
        return user;
    return language;
}

bool Strings::load(const std::string& language) {
    std::string lang = language;
    auto text = platform::readFile(tablePath(lang));
    if (!text && lang != "it") {
        lang = "it";
        text = platform::readFile(tablePath(lang));
    }
    // The table is built outside the lock and only moved into place under it, so a reader sees
    // either the old table or the whole new one.
    std::map<QString, QString> table;
    if (text) {
        auto json = platform::json::parse(*text);
        for (auto it = json.begin(); it != json.end(); ++it)
            if (it.value().is_string())
                table[QString::fromStdString(it.key())] =
                    QString::fromStdString(it.value().get<std::string>());
    } else {
        platform::log("Strings: no string table for " + language);
    }
    std::lock_guard lock(mutex_);
    language_ = lang;
    table_ = std::move(table);
    loaded_ = true;
    // False only when neither the requested table nor the Italian one could be read; loaded_ is
    // set either way.
    return text.has_value();
}

std::string Strings::language() const {
    std::lock_guard lock(mutex_);
    return language_;
}

QString Strings::text(const QString& key) const {
    {
        std::lock_guard lock(mutex_);
        if (loaded_) {
            auto it = table_.find(key);
            return it == table_.end() ? key : it->second;
        }
    }
    // The lock is released first because load() takes the same non-recursive mutex itself.
    const_cast<Strings*>(this)->load(preferredLanguage());
    std::lock_guard lock(mutex_);
    auto it = table_.find(key);
    return it == table_.end() ? key : it->second;
}

QString Strings::format(const QString& key, const QStringList& args) const {
    return fill(text(key), args);
}

QString Strings::fill(const QString& format, const QStringList& args) {
    QString out;
    out.reserve(format.size() + 32);
    int next = 0;
    const int n = static_cast<int>(format.size());
    for (int i = 0; i < n; ++i) {
        QChar c = format[i];
        // A '%' that ends the text is copied as is.
        if (c != '%' || i + 1 >= n) {
            out += c;
            continue;
        }
        QChar d = format[i + 1];
        if (d == '%') {
            out += '%';
            ++i;
            continue;
        }
        // Positional: %N$@ (or %N$d).
        int j = i + 1;
        // For "%2$@" with {"a","b"}, the digits give position 2 and "$@" follows, so "b" is
        // inserted and i skips to the '@'. A position beyond the arguments inserts nothing, and
        // positional uses leave next unchanged.
        int position = 0;
        while (j < n && format[j].isDigit())
            position = position * 10 + format[j++].digitValue();
        if (position > 0 && j + 1 < n && format[j] == '$' &&
            (format[j + 1] == '@' || format[j + 1] == 'd' || format[j + 1] == 's')) {
            if (position <= args.size()) out += args[position - 1];
            i = j + 1;
            continue;
        }
        int len = 0;
        if (d == '@' || d == 'd' || d == 'i' || d == 's')
            len = 1;
        else if (d == 'l' && i + 2 < n && (format[i + 2] == 'd' || format[i + 2] == 'u'))
            len = 2;
        // Any other character after '%' keeps the '%', and that character is copied on the next
        // round.
        if (len == 0) {
            out += c;
            continue;
        }
        // A missing argument inserts nothing, but next still advances.
        if (next < args.size()) out += args[next];
        ++next;
        i += len;
    }
    return out;
}

QString loc(const char* key) {
    return Strings::shared().text(QString::fromUtf8(key));
}

QString locFormat(const char* key, const QStringList& args) {
    return Strings::shared().format(QString::fromUtf8(key), args);
}

QString qstr(const std::string& text) {
    return QString::fromStdString(text);
}

QString qstr(const std::optional<std::string>& text) {
    return text ? QString::fromStdString(*text) : QString();
}

} // namespace ui
