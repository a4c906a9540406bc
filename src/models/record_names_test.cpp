// The texts by which the JSON reader names each record it expected: they reach messages (the
// stored session, the endpoint configuration, the update manifest), so they are fixed.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "auth/auth_records.hpp"
#include "config/endpoints.hpp"
#include "game/launcher_client_manifest.hpp"
#include "game/launcher_patch_list.hpp"
#include "game/local_patch_manifest.hpp"
#include "models/api_response.hpp"
#include "models/launcher_patch_file.hpp"
#include "state/persisted_cookies.hpp"
#include "updater/update_records.hpp"

namespace launcher {
namespace {

// Hides the record type behind one function type, so that records of different types can share a
// table column. The caller must name `T`, as in reason_of<UpdateManifest>(), since there is no
// argument to deduce it from.
template <class T>
std::function<std::string(std::string_view)> reason_of() {
  return [](std::string_view json) {
    auto read = read_json<T>(json);
    // A successful read yields a text that ends in none of the expected names, so an input that
    // unexpectedly reads fails the check and says so in its message.
    return read ? std::string("read without error") : read.error();
  };
}

TEST(RecordNames, ReasonsNameTheExpectedRecordAndItsArrayForm) {
  // The element counts follow from the number of fields in each RecordSpec: LauncherPatchFile
  // lists nine, hence "with 9 elements". Adding or removing a field there changes the reason and
  // needs the same change here.
  const struct {
    const char* name_text;
    const char* array_text;
    std::function<std::string(std::string_view)> reason;
  } cases[] = {
      {"struct ApiResponse", "struct ApiResponse with 3 elements",
       reason_of<ApiResponse<RemoteAuthUser>>()},
      {"struct RemoteAuthUser", "struct RemoteAuthUser with 4 elements",
       reason_of<RemoteAuthUser>()},
      {"struct RemoteAuthSession", "struct RemoteAuthSession with 3 elements",
       reason_of<RemoteAuthSession>()},
      {"struct RemoteOneTimeKey", "struct RemoteOneTimeKey with 3 elements",
       reason_of<RemoteOneTimeKey>()},
      {"struct LauncherClientManifest", "struct LauncherClientManifest with 1 element",
       reason_of<LauncherClientManifest>()},
      {"struct LauncherClientVersion", "struct LauncherClientVersion with 5 elements",
       reason_of<LauncherClientVersion>()},
      {"struct LauncherPatchList", "struct LauncherPatchList with 4 elements",
       reason_of<LauncherPatchList>()},
      {"struct LauncherPatchFile", "struct LauncherPatchFile with 9 elements",
       reason_of<LauncherPatchFile>()},
      {"struct UpdateManifest", "struct UpdateManifest with 4 elements",
       reason_of<UpdateManifest>()},
      {"struct LocalPatchManifest", "struct LocalPatchManifest with 5 elements",
       reason_of<LocalPatchManifest>()},
      {"struct PersistedCookiesFile", "struct PersistedCookiesFile with 2 elements",
       reason_of<PersistedCookiesFile>()},
      {"struct LauncherEndpointsConfig", "struct LauncherEndpointsConfig with 2 elements",
       reason_of<LauncherEndpointsConfig>()},
      {"struct LauncherEndpointPaths", "struct LauncherEndpointPaths with 8 elements",
       reason_of<LauncherEndpointPaths>()},
  };
  for (const auto& c : cases) {
    // A bare number is valid JSON but neither array nor object, so read_record ends in type_error:
    // "invalid type: integer `7`, expected struct ApiResponse".
    const std::string not_a_record = c.reason("7");
    EXPECT_TRUE(not_a_record.ends_with(std::string("expected ") + c.name_text)) << not_a_record;
    // Length 0 is below every count in the table, so the length check answers before any field is
    // read, whatever the fields' types.
    const std::string empty_array = c.reason("[]");
    EXPECT_TRUE(empty_array.ends_with(std::string("expected ") + c.array_text)) << empty_array;
  }
}

}  // namespace
}  // namespace launcher
