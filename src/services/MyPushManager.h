#pragma once

// Placeholder until its layer lands: created and started by MyApp.
class MyPushManager {
public:
    void initialize() {}
};
