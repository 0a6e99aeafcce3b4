#pragma once

// Placeholder until its layer lands: created and started by MyApp.
class MyCoreDataManager {
public:
    void initialize() {}
};
