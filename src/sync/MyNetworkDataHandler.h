#pragma once

#include "platform/rtdb/DatabaseReference.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

// The record of one attached listener: its kind, the text of its node's reference (with the
// kind, the registry key), the reference and the listener's handle.
class MyNetworkDataHandler {
public:
    static constexpr const char* HANDLER_TYPE_ADDED = "HANDLER_TYPE_ADDED";
    static constexpr const char* HANDLER_TYPE_UPDATE = "HANDLER_TYPE_UPDATE";
    static constexpr const char* HANDLER_TYPE_REMOVE = "HANDLER_TYPE_REMOVE";

    MyNetworkDataHandler(std::string handlerType, std::string absolutePath,
                         platform::rtdb::DatabaseReference refPath, platform::rtdb::Handle handler)
        : handlerType(std::move(handlerType)), absolutePath(std::move(absolutePath)),
          refPath(std::move(refPath)), handler(handler) {}

    const std::string handlerType;
    const std::string absolutePath;
    const platform::rtdb::DatabaseReference refPath;
    std::atomic<platform::rtdb::Handle> handler;
};

using MyNetworkDataHandlerList = std::vector<std::shared_ptr<MyNetworkDataHandler>>;
