#pragma once
// catalogue-sync run as a user runs it, from the tests: a run in a data folder of its own, its
// exit status, its output and what the store file then holds.

#include "platform/Json.h"
#include "support/TestSupport.h"

#include <chrono>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <sqlite3.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace catalogue_sync_test {

namespace fs = std::filesystem;
using platform::Json;

struct ToolRun {
    int status = -1;
    bool overran = false; // still running at the deadline, and stopped
    std::string out;
    std::string err;
    std::map<std::string, long long> counts() const {
        std::map<std::string, long long> result;
        std::istringstream lines(out);
        std::string entity;
        long long n = 0;
        while (lines >> entity >> n)
            result[entity] = n;
        return result;
    }
};

inline std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::string quote(const std::string& text) {
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs the shell command in a process group of its own until it ends, or stops the group at the
// deadline. Answers the raw wait status, or nothing when the deadline came first.
inline std::optional<int> runUntil(const std::string& command, std::chrono::seconds deadline) {
    pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    if (pid < 0) return std::nullopt;
    setpgid(pid, pid);
    const auto until = std::chrono::steady_clock::now() + deadline;
    int raw = 0;
    while (waitpid(pid, &raw, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
            kill(-pid, SIGKILL);
            waitpid(pid, &raw, 0);
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return raw;
}

// "yyyyMMdd" of the local day `days` from today.
inline std::string dayFromToday(int days) {
    std::time_t t = std::time(nullptr) + std::time_t(days) * 24 * 3600;
    std::tm local{};
    localtime_r(&t, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y%m%d", &local);
    return text;
}

// A catalogue of `count` coming courses of realistic size (each with three pictures), titled
// with `edition` so that a second edition changes every one of them.
inline Json coursesTree(int count, const std::string& edition) {
    Json posts = Json::object();
    const std::string text(600, 'c');
    for (int i = 0; i < count; ++i) {
        const std::string id = std::to_string(500000 + i);
        const std::string pic = "https://pictures.invalid/" + id;
        posts[id] = {{"ID", 500000 + i},
                     {"post_title", "Corso " + id + " " + edition},
                     {"post_content", text},
                     {"post_status", "publish"},
                     {"post_modified", "2024-02-01 12:00:00"},
                     {"image",
                      {{"medium", pic + "-m.jpg"},
                       {"medium_large", pic + "-ml.jpg"},
                       {"large", pic + "-l.jpg"}}},
                     {"fields",
                      {{"data_inizio", dayFromToday(2 + i % 200)},
                       {"data_fine", dayFromToday(4 + i % 200)},
                       {"citta", "Roma"},
                       {"categoria", Json::array({"59a2104ef3237945cd8378a51f853ca8"})},
                       {"utente", "42"}}}};
    }
    return Json{{"prod", {{"wp", {{"posts", {{"post", posts}}}}}}}};
}

class CatalogueSync : public ::testing::Test {
protected:
    testing_support::TempDir dir;
    fs::path home = dir.path() / "home";

    // Runs the tool with the database address (empty: the sample catalogue) and extra
    // environment. The first-snapshot limit is generous, so a busy machine does not fail a
    // database that answers; the test of that limit passes a short one. A run still going at
    // the deadline is stopped and reported as overrun.
    ToolRun run(const std::string& database, const std::string& env = {},
                const char* tool = CATALOGUE_SYNC,
                const std::string& limits = "--first-snapshot 60 --timeout 120",
                std::chrono::seconds deadline = std::chrono::seconds(240)) {
        std::string command =
            "env -u ECM_CATALOGUE_DATABASE_URL ECM_CATALOGUE_HOME=" + quote(home.string()) + " ";
        if (!database.empty()) command += "ECM_CATALOGUE_DATABASE_URL=" + quote(database) + " ";
        command += env + " " + quote(tool) + " --calm 300 " + limits + " > " +
                   quote((dir.path() / "out").string()) + " 2> " +
                   quote((dir.path() / "err").string());
        ToolRun r;
        auto raw = runUntil(command, deadline);
        r.overran = !raw;
        r.status = raw && WIFEXITED(*raw) ? WEXITSTATUS(*raw) : -1;
        r.out = readAll(dir.path() / "out");
        r.err = readAll(dir.path() / "err");
        return r;
    }

    // A run by a user who may read the data folder but not write in it. Root writes in any
    // folder, so as root the tool runs as the user nobody.
    ToolRun runWhereNothingCanBeWritten() {
        std::vector<fs::path> folders;
        for (const auto& entry : fs::recursive_directory_iterator(home))
            if (entry.is_directory()) folders.push_back(entry.path());
        folders.push_back(home);
        for (const auto& folder : folders)
            fs::permissions(folder, fs::perms::owner_write | fs::perms::group_write,
                            fs::perm_options::remove);
        const std::string asUser =
            ::geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups" : "";
        ToolRun r = run("", asUser);
        for (const auto& folder : folders)
            fs::permissions(folder, fs::perms::owner_write, fs::perm_options::add);
        return r;
    }

    fs::path writeTree(const std::string& name, const Json& tree) {
        const auto path = dir.path() / name;
        std::ofstream(path) << tree.dump();
        return path;
    }

    bool storeKeptAside() const { return !keptAside().empty(); }

    // The store files kept aside as damaged (not their logs).
    std::vector<fs::path> keptAside() const {
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(storeFile().parent_path())) {
            const auto name = entry.path().filename().string();
            if (name.rfind("MyDataBase.sqlite.corrupt-", 0) == 0 &&
                name.find("-wal") == std::string::npos && name.find("-shm") == std::string::npos)
                files.push_back(entry.path());
        }
        return files;
    }

    // What SQLite's full check says of a store file read apart from the tool: "ok" when whole.
    static std::string integrityOf(const fs::path& file) {
        sqlite3* db = nullptr;
        std::string verdict;
        int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* st = nullptr;
        if (rc == SQLITE_OK)
            rc = sqlite3_prepare_v2(db, "PRAGMA integrity_check(1)", -1, &st, nullptr);
        if (rc == SQLITE_OK) rc = sqlite3_step(st);
        if (rc == SQLITE_ROW)
            verdict = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        else
            verdict = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_finalize(st);
        sqlite3_close(db);
        return verdict;
    }

    fs::path storeFile() const { return home / "documents" / "MyDataBase.sqlite"; }

    // The rows of each entity as the file holds them, read apart from the tool.
    std::map<std::string, long long> fileCounts() const {
        std::map<std::string, long long> counts;
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open_v2(storeFile().c_str(), &db, SQLITE_OPEN_READONLY, nullptr),
                  SQLITE_OK);
        for (const char* entity : {"DB_Events", "DB_EventType", "DB_EventLeaders", "DB_News",
                                   "DB_Constants", "DB_Media"}) {
            sqlite3_stmt* st = nullptr;
            std::string sql = std::string("SELECT COUNT(*) FROM ") + entity;
            if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK &&
                sqlite3_step(st) == SQLITE_ROW)
                counts[entity] = sqlite3_column_int64(st, 0);
            sqlite3_finalize(st);
        }
        sqlite3_close(db);
        return counts;
    }
};

} // namespace catalogue_sync_test
