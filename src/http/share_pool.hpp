// One libcurl share (connections, DNS cache, TLS sessions and optionally cookies) with the
// locks libcurl needs to use it from several threads at once.
#pragma once

#include <array>
#include <memory>
#include <mutex>

#include "http/curl_handles.hpp"
#include "lib/result.hpp"

namespace launcher::curl {

class SharePool {
 public:
  // Not movable: libcurl keeps a pointer to this object for its lock callbacks.
  static Result<std::unique_ptr<SharePool>> create(bool with_cookies);
  SharePool(const SharePool&) = delete;
  SharePool& operator=(const SharePool&) = delete;

  // Valid for the life of this pool; every easy handle using it must be cleaned up first.
  CURLSH* get() const { return share_.get(); }

 private:
  SharePool() = default;
  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self);
  static void unlock(CURL*, curl_lock_data data, void* self);

  // Declared before the share so that they outlive it.
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks_;
  Share share_;
};

}  // namespace launcher::curl
