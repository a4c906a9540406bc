// RAII owners for libcurl's C handles.
#pragma once

#include <curl/curl.h>

#include <memory>

namespace launcher::curl {

struct EasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ShareDeleter {
  void operator()(CURLSH* handle) const { curl_share_cleanup(handle); }
};
struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

using Easy = std::unique_ptr<CURL, EasyDeleter>;
using Share = std::unique_ptr<CURLSH, ShareDeleter>;
using Url = std::unique_ptr<CURLU, UrlDeleter>;
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

// Appends one line to `list`; keeps the old list when curl cannot allocate.
bool append(Slist& list, const char* line);

// Process-wide libcurl initialisation; safe to call from any thread, any number of times.
bool ensure_global_init();

}  // namespace launcher::curl
