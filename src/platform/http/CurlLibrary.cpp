// libcurl is opened when the network is first used, not linked: it and the two dozen libraries
// it needs (TLS, Kerberos, LDAP, SSH, IDN, …) would otherwise be loaded and relocated before
// main() on every start, which costs a start a large part of its time to the first frame while
// nothing before that frame goes to the network. These are the libcurl functions the app calls,
// each handing its call to the library's own once it is open. Without the library every call
// fails as libcurl itself fails (no handle, an error code), so every transfer ends with an error
// and the log says once why.
#include "platform/http/CurlLibrary.h"

#include "platform/Log.h"

#include <cstdarg>
#include <curl/curl.h>
#include <dlfcn.h>
#include <mutex>
#include <string>

namespace {

struct Api {
    decltype(&::curl_global_init) global_init = nullptr;
    decltype(&::curl_easy_init) easy_init = nullptr;
    decltype(&::curl_easy_setopt) easy_setopt = nullptr;
    decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&::curl_easy_strerror) easy_strerror = nullptr;
    decltype(&::curl_free) free = nullptr;
    decltype(&::curl_multi_init) multi_init = nullptr;
    decltype(&::curl_multi_add_handle) multi_add_handle = nullptr;
    decltype(&::curl_multi_remove_handle) multi_remove_handle = nullptr;
    decltype(&::curl_multi_perform) multi_perform = nullptr;
    decltype(&::curl_multi_cleanup) multi_cleanup = nullptr;
    decltype(&::curl_multi_info_read) multi_info_read = nullptr;
    decltype(&::curl_multi_poll) multi_poll = nullptr;
    decltype(&::curl_multi_wakeup) multi_wakeup = nullptr;
    decltype(&::curl_slist_append) slist_append = nullptr;
    decltype(&::curl_slist_free_all) slist_free_all = nullptr;
    decltype(&::curl_url) url = nullptr;
    decltype(&::curl_url_cleanup) url_cleanup = nullptr;
    decltype(&::curl_url_set) url_set = nullptr;
    decltype(&::curl_url_get) url_get = nullptr;
    bool loaded = false;
    std::string failure;
};

template <typename F> bool bind(void* library, const char* name, F& slot, std::string& missing) {
    slot = reinterpret_cast<F>(dlsym(library, name));
    if (!slot) missing += missing.empty() ? name : std::string(", ") + name;
    return slot != nullptr;
}

Api loadApi() {
    Api api;
    void* library = nullptr;
    std::string errors;
    // The library's ABI name; distributions that build it against GnuTLS under a name of its own
    // keep the same functions.
    for (const char* name : {"libcurl.so.4", "libcurl-gnutls.so.4"}) {
        library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
        if (library) break;
        if (const char* e = dlerror()) errors += (errors.empty() ? "" : "; ") + std::string(e);
    }
    if (!library) {
        api.failure = errors.empty() ? "libcurl.so.4 not found" : errors;
        return api;
    }
    std::string missing;
    bind(library, "curl_global_init", api.global_init, missing);
    bind(library, "curl_easy_init", api.easy_init, missing);
    bind(library, "curl_easy_setopt", api.easy_setopt, missing);
    bind(library, "curl_easy_getinfo", api.easy_getinfo, missing);
    bind(library, "curl_easy_cleanup", api.easy_cleanup, missing);
    bind(library, "curl_easy_strerror", api.easy_strerror, missing);
    bind(library, "curl_free", api.free, missing);
    bind(library, "curl_multi_init", api.multi_init, missing);
    bind(library, "curl_multi_add_handle", api.multi_add_handle, missing);
    bind(library, "curl_multi_remove_handle", api.multi_remove_handle, missing);
    bind(library, "curl_multi_perform", api.multi_perform, missing);
    bind(library, "curl_multi_cleanup", api.multi_cleanup, missing);
    bind(library, "curl_multi_info_read", api.multi_info_read, missing);
    bind(library, "curl_multi_poll", api.multi_poll, missing);
    bind(library, "curl_multi_wakeup", api.multi_wakeup, missing);
    bind(library, "curl_slist_append", api.slist_append, missing);
    bind(library, "curl_slist_free_all", api.slist_free_all, missing);
    bind(library, "curl_url", api.url, missing);
    bind(library, "curl_url_cleanup", api.url_cleanup, missing);
    bind(library, "curl_url_set", api.url_set, missing);
    bind(library, "curl_url_get", api.url_get, missing);
    if (!missing.empty()) {
        // A libcurl older than the app needs: nothing of it is used.
        api = Api{};
        api.failure = "libcurl lacks " + missing;
        return api;
    }
    api.loaded = true;
    return api;
}

const Api& api() {
    static const Api loaded = [] {
        Api a = loadApi();
        if (!a.loaded)
            platform::log("the network library cannot be loaded, nothing can be downloaded: " +
                          a.failure);
        return a;
    }();
    return loaded;
}

} // namespace

namespace platform::http {

bool curlLibraryLoaded() {
    return api().loaded;
}

} // namespace platform::http

extern "C" {

CURLcode curl_global_init(long flags) {
    return api().loaded ? api().global_init(flags) : CURLE_FAILED_INIT;
}

CURL* curl_easy_init(void) {
    return api().loaded ? api().easy_init() : nullptr;
}

// libcurl's own functions start their argument lists after the enumerated option as these do:
// the enumeration is an int's size and no value of it is negative, so it passes as the int it
// is promoted to, which Clang cannot tell from the declaration.
static_assert(sizeof(CURLoption) == sizeof(int) && sizeof(CURLINFO) == sizeof(int));
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wvarargs"
#endif

// The one argument after the option has the type its number says; it is read as that type and
// handed on as that type.
CURLcode curl_easy_setopt(CURL* curl, CURLoption option, ...) {
    if (!api().loaded) return CURLE_FAILED_INIT;
    va_list args;
    va_start(args, option);
    CURLcode result;
    const int kind = static_cast<int>(option);
    if (kind < CURLOPTTYPE_OBJECTPOINT) {
        result = api().easy_setopt(curl, option, va_arg(args, long));
    } else if (kind < CURLOPTTYPE_FUNCTIONPOINT) {
        result = api().easy_setopt(curl, option, va_arg(args, void*));
    } else if (kind < CURLOPTTYPE_OFF_T) {
        using Function = void (*)();
        result = api().easy_setopt(curl, option, va_arg(args, Function));
    } else if (kind < CURLOPTTYPE_BLOB) {
        result = api().easy_setopt(curl, option, va_arg(args, curl_off_t));
    } else {
        result = api().easy_setopt(curl, option, va_arg(args, void*));
    }
    va_end(args);
    return result;
}

// Every piece of information is written through a pointer.
CURLcode curl_easy_getinfo(CURL* curl, CURLINFO info, ...) {
    if (!api().loaded) return CURLE_FAILED_INIT;
    va_list args;
    va_start(args, info);
    void* out = va_arg(args, void*);
    va_end(args);
    return api().easy_getinfo(curl, info, out);
}

#if defined(__clang__)
#pragma clang diagnostic pop
#endif

void curl_easy_cleanup(CURL* curl) {
    if (api().loaded) api().easy_cleanup(curl);
}

const char* curl_easy_strerror(CURLcode code) {
    return api().loaded ? api().easy_strerror(code) : "the network library cannot be loaded";
}

void curl_free(void* p) {
    if (api().loaded) api().free(p);
}

CURLM* curl_multi_init(void) {
    return api().loaded ? api().multi_init() : nullptr;
}

CURLMcode curl_multi_add_handle(CURLM* multi, CURL* easy) {
    return api().loaded ? api().multi_add_handle(multi, easy) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* easy) {
    return api().loaded ? api().multi_remove_handle(multi, easy) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_perform(CURLM* multi, int* running) {
    return api().loaded ? api().multi_perform(multi, running) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_cleanup(CURLM* multi) {
    return api().loaded ? api().multi_cleanup(multi) : CURLM_BAD_HANDLE;
}

CURLMsg* curl_multi_info_read(CURLM* multi, int* left) {
    return api().loaded ? api().multi_info_read(multi, left) : nullptr;
}

CURLMcode curl_multi_poll(CURLM* multi, struct curl_waitfd extra[], unsigned int count,
                          int timeoutMs, int* ready) {
    return api().loaded ? api().multi_poll(multi, extra, count, timeoutMs, ready)
                        : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_wakeup(CURLM* multi) {
    return api().loaded ? api().multi_wakeup(multi) : CURLM_BAD_HANDLE;
}

struct curl_slist* curl_slist_append(struct curl_slist* list, const char* text) {
    return api().loaded ? api().slist_append(list, text) : nullptr;
}

void curl_slist_free_all(struct curl_slist* list) {
    if (api().loaded) api().slist_free_all(list);
}

CURLU* curl_url(void) {
    return api().loaded ? api().url() : nullptr;
}

void curl_url_cleanup(CURLU* handle) {
    if (api().loaded) api().url_cleanup(handle);
}

CURLUcode curl_url_set(CURLU* handle, CURLUPart what, const char* part, unsigned int flags) {
    return api().loaded ? api().url_set(handle, what, part, flags) : CURLUE_OUT_OF_MEMORY;
}

CURLUcode curl_url_get(CURLU* handle, CURLUPart what, char** part, unsigned int flags) {
    return api().loaded ? api().url_get(handle, what, part, flags) : CURLUE_OUT_OF_MEMORY;
}

} // extern "C"
