#pragma once

#include "model/MyEvent.h"

#include <string>
#include <vector>

class MyEventFilterIndex;

// Class-level helpers: which archive years were read from the cloud, the profession and
// specialization lists kept in constants, and the distinct values found in a list of events.
class MyEventConstantsManager {
public:
    MyEventConstantsManager() = delete;

    // "KEY_DOWNLOADED_EVENTS_YEAR_<year>".
    static std::string downloadedYearKey(int year);
    static void setDownloadedEventByYear(int year);
    static bool isDownloadedByYear(int year);
    // Unsets every year's flag (the store that held those years was replaced).
    static void forgetDownloadedYears();

    // The constant split at every ","; empty when the constant is not stored.
    static std::vector<std::string> getAllSpecializations();
    static std::vector<std::string> getAllProfessions();

    // Distinct values in first-seen order; pieces are not trimmed, empty and "null" are left out.
    static std::vector<std::string> getAllProfessionsInEvents(const std::vector<MyEvent>& events);
    static std::vector<std::string>
    getAllSpecializationsInEvents(const std::vector<MyEvent>& events);
    static std::vector<std::string> getAllCitiesInEvents(const std::vector<MyEvent>& events);
    // Start months as "yyyyMM".
    static std::vector<std::string> getAllMonthInEvents(const std::vector<MyEvent>& events);
    // The same over events read into an index, which already holds each distinct value once.
    static std::vector<std::string> getAllProfessionsInEvents(const MyEventFilterIndex& events);
    static std::vector<std::string> getAllSpecializationsInEvents(const MyEventFilterIndex& events);
    static std::vector<std::string> getAllCitiesInEvents(const MyEventFilterIndex& events);
    static std::vector<std::string> getAllMonthInEvents(const MyEventFilterIndex& events);
};
