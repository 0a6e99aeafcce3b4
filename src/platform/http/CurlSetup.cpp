/*
 * Makes libcurl easy handles limited to http and https, after running libcurl's global
 * initialisation once per process.
 */
#include "platform/http/CurlSetup.h"

#include <mutex>

namespace platform::http {

void initCurl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

CURL* makeEasyHandle(const std::string& url, const CurlSetup& setup, char* errorBuffer) {
    initCurl();
    CURL* e = curl_easy_init();
    if (!e) return nullptr;
    // If the URL or either scheme limit is rejected, the handle is freed and nullptr returned
    // rather than handing back an unrestricted handle.
    const bool restricted =
        curl_easy_setopt(e, CURLOPT_URL, url.c_str()) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK;
    if (!restricted) {
        curl_easy_cleanup(e);
        return nullptr;
    }
    // Cleared before libcurl is given the buffer, so text left from earlier use is not read as
    // this handle's error.
    errorBuffer[0] = '\0';
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, setup.maxRedirects);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(setup.connectTimeout.count()));
    curl_easy_setopt(e, CURLOPT_USERAGENT, setup.userAgent.c_str());
    return e;
}

} // namespace platform::http
