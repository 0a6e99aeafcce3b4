#pragma once

#include "model/MyNews.h"
#include "sync/MySynchManager.h"

#include <functional>
#include <optional>
#include <string>

// Keeps the store's news in step with "prod"/"News": listeners on the query ordered by
// "details/timestamp_update" from the stored news stamp on. Every stored item has its media
// recorded; the listeners also move the news stamp.
class MyNewsNetworkManager final : public MySynchManager {
public:
    using Completion =
        std::function<void(std::optional<MyNews>, std::optional<platform::GenericError>)>;
    // The start of the news query when no stamp is stored.
    static constexpr const char* kFirstStamp = "0000-00-00 00:00:00";

    MyNewsNetworkManager();

    platform::rtdb::DatabaseReference getNews() const;
    platform::rtdb::DatabaseReference getNewsPath(const std::string& id) const;
    platform::rtdb::DatabaseReference node() const override { return getNews(); }

    void initialize() override;
    void synchNews();
    void getAllNews();
    void checkNews(const std::string& id, Completion completion);

protected:
    void store(const std::string& key, const platform::Json& value, bool live) override;

private:
    static MyNews storeNews(const std::string& key, const platform::Json& value, bool live);
};
