#include "http/curl_handles.hpp"

#include <mutex>

namespace launcher::curl {

bool append(Slist& list, const char* line) {
  curl_slist* grown = curl_slist_append(list.get(), line);
  if (grown == nullptr) return false;
  static_cast<void>(list.release());
  list.reset(grown);
  return true;
}

bool ensure_global_init() {
  // curl_global_init is not thread-safe in the libcurl versions we ship with.
  static std::once_flag once;
  static CURLcode code = CURLE_OK;
  std::call_once(once, [] { code = curl_global_init(CURL_GLOBAL_DEFAULT); });
  return code == CURLE_OK;
}

}  // namespace launcher::curl
