// For test binaries that only hold an HTTP client (to build a LauncherState) and never send.
// The definition is weak: wherever the real client is linked in, the real one is used.
#include "http/http_client.hpp"

namespace launcher {

[[gnu::weak]] Result<HttpClient> HttpClient::create(const HttpClientOptions&) {
  return HttpClient(nullptr);
}

}  // namespace launcher
