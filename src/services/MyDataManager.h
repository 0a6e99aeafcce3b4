#pragma once

#include <memory>
#include <mutex>

class MyConstantsManager;
class MyEventTypeManager;
class MyEventsManager;
class MyEventLeadersManager;
class MyNewsManager;
class MyMediaManager;

// Holds the six data services. They are null until initialize(); the accessors are safe from
// any thread (listener callbacks read them on background queues).
class MyDataManager {
public:
    // Creates the six services, in the order constants, event types, events, event leaders,
    // news, media. None is started: the network manager starts the synchronisation.
    void initialize();
    // Starts each service's own synchronisation; nothing calls it, since the network manager
    // already does.
    void initializeAllOtherStuff();

    std::shared_ptr<MyConstantsManager> constantsManager() const;
    std::shared_ptr<MyEventTypeManager> eventTypeManager() const;
    std::shared_ptr<MyEventsManager> eventsManager() const;
    std::shared_ptr<MyEventLeadersManager> eventLeadersManager() const;
    std::shared_ptr<MyNewsManager> newsManager() const;
    std::shared_ptr<MyMediaManager> mediaManager() const;

    void setConstantsManager(std::shared_ptr<MyConstantsManager> m);
    void setEventTypeManager(std::shared_ptr<MyEventTypeManager> m);
    void setEventsManager(std::shared_ptr<MyEventsManager> m);
    void setEventLeadersManager(std::shared_ptr<MyEventLeadersManager> m);
    void setNewsManager(std::shared_ptr<MyNewsManager> m);
    void setMediaManager(std::shared_ptr<MyMediaManager> m);

private:
    mutable std::mutex mutex_;
    std::shared_ptr<MyConstantsManager> constants_;
    std::shared_ptr<MyEventTypeManager> eventTypes_;
    std::shared_ptr<MyEventsManager> events_;
    std::shared_ptr<MyEventLeadersManager> eventLeaders_;
    std::shared_ptr<MyNewsManager> news_;
    std::shared_ptr<MyMediaManager> media_;
};
