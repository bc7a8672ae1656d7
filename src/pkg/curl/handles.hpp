#pragma once

// What every libcurl user here needs: owners that free curl's handles, and its global set-up.

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace velbrook::curl {

struct Deleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
template <class T>
using Ptr = std::unique_ptr<T, Deleter>;

// libcurl's global set-up is not thread-safe; mail and sign-ins may start on many threads at
// once.
inline void initOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace velbrook::curl
