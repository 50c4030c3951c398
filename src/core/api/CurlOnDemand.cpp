// Installer downloads alone use libcurl, yet linking it maps some thirty
// libraries into every start (its TLS, SSH, LDAP, Kerberos and IDN libraries
// and theirs), each with its relocations and constructors (GnuTLS reads its
// settings, p11-kit its modules) before the first window is drawn, and makes
// every later symbol lookup walk a longer list: about 5 MiB and several
// milliseconds of each start. On Linux the library is loaded with the first
// download instead: these definitions stand in for the entry points the
// client calls and forward to the library once loaded. Where it cannot be
// loaded, a download fails with curl's own "failed initialisation".
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include <dlfcn.h>

#include <cstdarg>

namespace {

struct Curl {
    decltype(&::curl_global_init) globalInit = nullptr;
    decltype(&::curl_easy_init) easyInit = nullptr;
    decltype(&::curl_easy_setopt) easySetopt = nullptr;
    decltype(&::curl_easy_getinfo) easyGetinfo = nullptr;
    decltype(&::curl_easy_cleanup) easyCleanup = nullptr;
    decltype(&::curl_easy_strerror) easyStrerror = nullptr;
    decltype(&::curl_slist_append) slistAppend = nullptr;
    decltype(&::curl_slist_free_all) slistFreeAll = nullptr;
    decltype(&::curl_multi_init) multiInit = nullptr;
    decltype(&::curl_multi_add_handle) multiAddHandle = nullptr;
    decltype(&::curl_multi_remove_handle) multiRemoveHandle = nullptr;
    decltype(&::curl_multi_perform) multiPerform = nullptr;
    decltype(&::curl_multi_poll) multiPoll = nullptr;
    decltype(&::curl_multi_info_read) multiInfoRead = nullptr;
    decltype(&::curl_multi_cleanup) multiCleanup = nullptr;
};

template <typename Function> bool resolve(void *library, Function &function, const char *name) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

// Loaded once, on the first call from any thread; all entry points or none.
const Curl &curl() {
    static const Curl loaded = [] {
        Curl c;
        void *library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return c;
        const bool complete = resolve(library, c.globalInit, "curl_global_init") &&
                              resolve(library, c.easyInit, "curl_easy_init") &&
                              resolve(library, c.easySetopt, "curl_easy_setopt") &&
                              resolve(library, c.easyGetinfo, "curl_easy_getinfo") &&
                              resolve(library, c.easyCleanup, "curl_easy_cleanup") &&
                              resolve(library, c.easyStrerror, "curl_easy_strerror") &&
                              resolve(library, c.slistAppend, "curl_slist_append") &&
                              resolve(library, c.slistFreeAll, "curl_slist_free_all") &&
                              resolve(library, c.multiInit, "curl_multi_init") &&
                              resolve(library, c.multiAddHandle, "curl_multi_add_handle") &&
                              resolve(library, c.multiRemoveHandle, "curl_multi_remove_handle") &&
                              resolve(library, c.multiPerform, "curl_multi_perform") &&
                              resolve(library, c.multiPoll, "curl_multi_poll") &&
                              resolve(library, c.multiInfoRead, "curl_multi_info_read") &&
                              resolve(library, c.multiCleanup, "curl_multi_cleanup");
        return complete ? c : Curl{};
    }();
    return loaded;
}

} // namespace

extern "C" {

CURLcode curl_global_init(long flags) {
    return curl().globalInit ? curl().globalInit(flags) : CURLE_FAILED_INIT;
}

CURL *curl_easy_init() {
    return curl().easyInit ? curl().easyInit() : nullptr;
}

// The one argument after the option has the type its number's range names
// (as curl itself reads it).
CURLcode curl_easy_setopt(CURL *handle, CURLoption option, ...) {
    const auto setopt = curl().easySetopt;
    if (!setopt)
        return CURLE_FAILED_INIT;
    using Callback = void (*)();
    va_list args;
    va_start(args, option);
    CURLcode code;
    if (option < CURLOPTTYPE_OBJECTPOINT)
        code = setopt(handle, option, va_arg(args, long));
    else if (option < CURLOPTTYPE_FUNCTIONPOINT)
        code = setopt(handle, option, va_arg(args, void *));
    else if (option < CURLOPTTYPE_OFF_T)
        code = setopt(handle, option, va_arg(args, Callback));
    else if (option < CURLOPTTYPE_BLOB)
        code = setopt(handle, option, va_arg(args, curl_off_t));
    else
        code = setopt(handle, option, va_arg(args, void *));
    va_end(args);
    return code;
}

// Every piece of information is written through a pointer.
CURLcode curl_easy_getinfo(CURL *handle, CURLINFO info, ...) {
    const auto getinfo = curl().easyGetinfo;
    if (!getinfo)
        return CURLE_FAILED_INIT;
    va_list args;
    va_start(args, info);
    const CURLcode code = getinfo(handle, info, va_arg(args, void *));
    va_end(args);
    return code;
}

void curl_easy_cleanup(CURL *handle) {
    if (curl().easyCleanup)
        curl().easyCleanup(handle);
}

const char *curl_easy_strerror(CURLcode code) {
    return curl().easyStrerror ? curl().easyStrerror(code) : "libcurl could not be loaded";
}

curl_slist *curl_slist_append(curl_slist *list, const char *text) {
    return curl().slistAppend ? curl().slistAppend(list, text) : nullptr;
}

void curl_slist_free_all(curl_slist *list) {
    if (curl().slistFreeAll)
        curl().slistFreeAll(list);
}

CURLM *curl_multi_init() {
    return curl().multiInit ? curl().multiInit() : nullptr;
}

CURLMcode curl_multi_add_handle(CURLM *multi, CURL *handle) {
    return curl().multiAddHandle ? curl().multiAddHandle(multi, handle) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_remove_handle(CURLM *multi, CURL *handle) {
    return curl().multiRemoveHandle ? curl().multiRemoveHandle(multi, handle)
                                    : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_perform(CURLM *multi, int *running) {
    return curl().multiPerform ? curl().multiPerform(multi, running) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_poll(CURLM *multi, curl_waitfd extra[], unsigned int count, int timeoutMs,
                          int *ready) {
    return curl().multiPoll ? curl().multiPoll(multi, extra, count, timeoutMs, ready)
                            : CURLM_INTERNAL_ERROR;
}

CURLMsg *curl_multi_info_read(CURLM *multi, int *queued) {
    return curl().multiInfoRead ? curl().multiInfoRead(multi, queued) : nullptr;
}

CURLMcode curl_multi_cleanup(CURLM *multi) {
    return curl().multiCleanup ? curl().multiCleanup(multi) : CURLM_INTERNAL_ERROR;
}

} // extern "C"
