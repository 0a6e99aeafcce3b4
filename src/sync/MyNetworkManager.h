#pragma once

// Placeholder until its layer lands: created and started by MyApp.
class MyNetworkManager {
public:
    void initialize() {}
};
