/*
 * Builds the request for one server and patch level, sends it through the shared HTTP client with
 * kMaxPatchListBytes as the body limit, and has read_site_answer turn the outcome into a list or
 * an error.
 */
#include "game/patch_list.hpp"

#include "config/site_api.hpp"
#include "models/site_answer.hpp"

namespace launcher {

Result<LauncherPatchList> fetch_launcher_patch_list(const LauncherState& state,
                                                    const std::string& server_slug,
                                                    std::uint32_t patch_level) {
  return read_site_answer<LauncherPatchList>(
      state.http_client.send(patch_list_request(state.base_url, server_slug, patch_level),
                             {BodyReading::always, kMaxPatchListBytes}),
      kPatchListAnswerTexts);
}

}  // namespace launcher
