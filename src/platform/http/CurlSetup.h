#pragma once

#include <chrono>
#include <curl/curl.h>
#include <string>

namespace platform::http {

// The libcurl set-up shared by the HTTP client and the realtime database's REST backend.
struct CurlSetup {
    long maxRedirects = 5;
    std::chrono::milliseconds connectTimeout{15000};
    std::string userAgent = "ecm-catalogue";
};

// Initialises libcurl once per process (safe from any thread).
void initCurl();

// An easy handle for the URL that speaks http and https only (redirects too), follows at most
// maxRedirects redirects, raises no signals and writes its error text to errorBuffer (of
// CURL_ERROR_SIZE bytes, cleared here). nullptr when the handle cannot be made or cannot be
// restricted to those schemes: such a transfer is not safe to run.
CURL* makeEasyHandle(const std::string& url, const CurlSetup& setup, char* errorBuffer);

} // namespace platform::http
