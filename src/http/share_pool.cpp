/*
 * Sets up a libcurl share whose lock callbacks find their mutex through the pool address
 * registered as user data.
 */
#include "http/share_pool.hpp"

#include <string>

namespace launcher::curl {

// Each kind of shared data has its own mutex; the access mode is ignored, so readers also exclude
// each other.
void SharePool::lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
  static_cast<SharePool*>(self)->locks_.at(static_cast<std::size_t>(data)).lock();
}

void SharePool::unlock(CURL*, curl_lock_data data, void* self) {
  static_cast<SharePool*>(self)->locks_.at(static_cast<std::size_t>(data)).unlock();
}

Result<std::unique_ptr<SharePool>> SharePool::create(bool with_cookies) {
  // On the heap, the pool keeps the address libcurl is given when the pointer is returned.
  std::unique_ptr<SharePool> pool(new SharePool());
  pool->share_.reset(curl_share_init());
  if (!pool->share_) return fail("libcurl could not create a share handle");
  CURLSH* share = pool->share_.get();
  CURLSHcode code = CURLSHE_OK;
  // After the first failure the remaining options are skipped, so `code` keeps that error for the
  // message below.
  auto set = [&](CURLSHoption option, auto value) {
    if (code == CURLSHE_OK) code = curl_share_setopt(share, option, value);
  };
  set(CURLSHOPT_USERDATA, static_cast<void*>(pool.get()));
  set(CURLSHOPT_LOCKFUNC, &SharePool::lock);
  set(CURLSHOPT_UNLOCKFUNC, &SharePool::unlock);
  set(CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  set(CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  set(CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
  if (with_cookies) set(CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
  if (code != CURLSHE_OK) {
    return fail(std::string("libcurl could not set up a share handle: ") +
                curl_share_strerror(code));
  }
  return pool;
}

}  // namespace launcher::curl
