/*
 * Checks the address join, the two environment overrides, the built-in JSON text and the reading
 * of the endpoint records. The tests that set variables share a fixture that clears both before
 * and after each test, since the environment belongs to the whole process. Their expected
 * addresses start from the origin that launcher_endpoints() reports, so they hold for whatever
 * origin the build was given.
 */
#include "config/endpoints.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "config/platform_name.hpp"

namespace launcher {
namespace {

struct JoinCase {
  const char* name;
  const char* base;
  const char* path;
  const char* joined;
};

TEST(AbsoluteUrl, JoinsBaseAndPath) {
  const JoinCase cases[] = {
      {"two trailing slashes, bare path", "https://a.test//", "api/x", "https://a.test/api/x"},
      {"two trailing slashes, rooted path", "https://a.test//", "/api/x", "https://a.test/api/x"},
      {"empty path", "https://a.test//", "", "https://a.test/"},
      {"empty base, bare path", "", "api/x", "/api/x"},
      {"empty base, rooted path", "", "/api/x", "/api/x"},
      {"query kept whole", "https://a.test", "/api/news?page=1&page_size=3",
       "https://a.test/api/news?page=1&page_size=3"},
      {"base with path", "http://127.0.0.1:8080/site/", "/api", "http://127.0.0.1:8080/site/api"},
      {"only slashes removed", "https://a.test/ ", "x", "https://a.test/ /x"},
      {"path with double slash kept", "https://a.test", "//x", "https://a.test//x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(absolute_url(c.base, c.path), c.joined) << c.name;
    // Both names must give the same join, so each row is checked through both.
    EXPECT_EQ(auth_endpoint(c.base, c.path), c.joined) << c.name;
  }
}

// Sets and restores the two override variables around each test.
class EndpointOverrides : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("ZQ_LAUNCHER_AUTH_BASE_URL");
    unsetenv("ZQ_LAUNCHER_UPDATE_URL");
  }
  // Teardown is the same clearing, so no override outlives the test that set it.
  void TearDown() override { SetUp(); }
  // Initialized when the fixture is constructed, before SetUp. That order does no harm, because
  // the origin comes from the built-in text and not from the environment.
  const std::string origin = launcher_endpoints().site_origin;
};

TEST_F(EndpointOverrides, WithoutVariablesTheBuiltInOriginIsUsed) {
  EXPECT_EQ(auth_base_url(), origin);
  EXPECT_EQ(update_manifest_url(),
            origin + "/launcher/" + std::string(launcher_platform_name()) + "/version.json");
}

TEST_F(EndpointOverrides, AuthBaseValueIsTakenUnchanged) {
  const struct {
    const char* value;
    std::string base;
    std::string login;
  } cases[] = {
      {"http://127.0.0.1:9/", "http://127.0.0.1:9/", "http://127.0.0.1:9/api/auth/login"},
      {"", "", "/api/auth/login"},
      {" http://x ", " http://x ", " http://x /api/auth/login"},
  };
  for (const auto& c : cases) {
    // The last argument lets setenv replace the value left by the previous row.
    setenv("ZQ_LAUNCHER_AUTH_BASE_URL", c.value, 1);
    EXPECT_EQ(auth_base_url(), c.base) << c.value;
    EXPECT_EQ(absolute_url(auth_base_url(), launcher_endpoints().paths.auth_login), c.login);
  }
}

TEST_F(EndpointOverrides, AuthBaseThatIsNotUnicodeFallsBackToTheOrigin) {
  // Three ways to break UTF-8: a byte that never occurs in it, an overlong form of "/", and an
  // encoded surrogate.
  for (const char* value : {"http://\xff.test", "http://\xc0\xaf", "\xed\xa0\x80"}) {
    setenv("ZQ_LAUNCHER_AUTH_BASE_URL", value, 1);
    EXPECT_EQ(auth_base_url(), origin);
  }
  // A valid two-byte character passes unchanged, so the fallback depends on broken encoding and
  // not on text outside ASCII.
  setenv("ZQ_LAUNCHER_AUTH_BASE_URL", "http://h\xc3\xa9.test", 1);
  EXPECT_EQ(auth_base_url(), "http://h\xc3\xa9.test");
}

TEST_F(EndpointOverrides, UpdateUrlIsTheCompleteManifestAddress) {
  // The trailing slash must survive: an override is not trimmed, and neither the platform folder
  // nor "version.json" is added to it.
  setenv("ZQ_LAUNCHER_UPDATE_URL", "http://127.0.0.1:9/m.json/", 1);
  EXPECT_EQ(update_manifest_url(), "http://127.0.0.1:9/m.json/");
  setenv("ZQ_LAUNCHER_UPDATE_URL", "", 1);
  EXPECT_EQ(update_manifest_url(), "");
  // Text that is not valid UTF-8 counts as unset, so the built-in address returns, unlike with the
  // empty value above.
  setenv("ZQ_LAUNCHER_UPDATE_URL", "\xff", 1);
  EXPECT_EQ(update_manifest_url(),
            origin + "/launcher/" + std::string(launcher_platform_name()) + "/version.json");
}

TEST_F(EndpointOverrides, EachVariableReachesOnlyItsOwnAddresses) {
  // Taken while both variables are unset, so this is the built-in address, which must not follow
  // the account base set next.
  const std::string manifest = update_manifest_url();
  setenv("ZQ_LAUNCHER_AUTH_BASE_URL", "http://127.0.0.1:1", 1);
  EXPECT_EQ(update_manifest_url(), manifest);
  // Cleared first, so that the second half sees the update variable alone.
  unsetenv("ZQ_LAUNCHER_AUTH_BASE_URL");
  setenv("ZQ_LAUNCHER_UPDATE_URL", "http://127.0.0.1:2/v.json", 1);
  EXPECT_EQ(auth_base_url(), origin);
}

TEST(BuiltinEndpointConfig, IsTwoSpaceJsonWithFifteenPathsInOrder) {
  const std::string_view text = builtin_endpoint_config_text();
  ASSERT_TRUE(text.ends_with("\n}\n"));
  EXPECT_TRUE(text.starts_with("{\n  \"siteOrigin\": \"https://"));
  // The ordered variant keeps the keys as they stand in the text; the default json type sorts
  // them, which would break both the comparison with the text and the key order check.
  auto parsed = nlohmann::ordered_json::parse(text);
  // Parsing and printing again must give the same bytes, which pins the indentation and spacing.
  // dump() writes no final line break, so one is added.
  EXPECT_EQ(parsed.dump(2) + "\n", text);
  std::vector<std::string> keys;
  for (const auto& item : parsed["paths"].items()) keys.push_back(item.key());
  const std::vector<std::string> expected = {"updateManifest",
                                             "slider",
                                             "news",
                                             "authSession",
                                             "authLogin",
                                             "authLogout",
                                             "launcherClients",
                                             "launcherPatches",
                                             "clientArgs",
                                             "oneTimeKey",
                                             "home",
                                             "register",
                                             "termsOfUse",
                                             "faq",
                                             "newsList"};
  EXPECT_EQ(keys, expected);
  const std::string origin = parsed["siteOrigin"];
  // The origin must not end in a slash, because the tests above append "/launcher/" to it
  // directly.
  EXPECT_FALSE(origin.ends_with("/"));
  EXPECT_EQ(launcher_endpoints().site_origin, origin);
  EXPECT_EQ(launcher_endpoints().paths.client_args, "/api/auth/client-args");
}

// A record reads from an object, or from an array holding its fields in declared order. Unknown
// keys are skipped, but a missing, repeated or mistyped field is an error. An error inside a
// nested value ends with its place, such as "at `paths`".
TEST(EndpointRecords, FollowTheRecordReaderConventions) {
  const std::string paths =
      R"({"updateManifest":"/u","authSession":"/s","authLogin":"/l","authLogout":"/o",)"
      R"("launcherClients":"/c","launcherPatches":"/p","clientArgs":"/a","oneTimeKey":"/k"})";
  const struct {
    const char* name;
    std::string text;
    std::string error;  // empty: reads
  } cases[] = {
      {"object with unknown keys", R"({"x":[1,{}],"siteOrigin":"o","paths":)" + paths + "}", ""},
      {"array form", R"(["o",["/u","/s","/l","/o","/c","/p","/a","/k"]])", ""},
      {"short array", R"(["o"])",
       "invalid length 1, expected struct LauncherEndpointsConfig with 2 elements"},
      {"short inner array", R"(["o",["/u"]])",
       "invalid length 1, expected struct LauncherEndpointPaths with 8 elements at `paths`"},
      {"missing origin", R"({"paths":)" + paths + "}", "missing field `siteOrigin`"},
      {"null origin", R"({"siteOrigin":null,"paths":)" + paths + "}",
       "invalid type: null, expected a string at `siteOrigin`"},
      {"repeated key", R"({"siteOrigin":"o","siteOrigin":"o","paths":)" + paths + "}",
       "duplicate field `siteOrigin`"},
      {"not an object", "7", "invalid type: integer `7`, expected struct LauncherEndpointsConfig"},
      {"paths not an object", R"({"siteOrigin":"o","paths":"x"})",
       "invalid type: string \"x\", expected struct LauncherEndpointPaths at `paths`"},
  };
  for (const auto& c : cases) {
    auto read = read_json<LauncherEndpointsConfig>(c.text);
    if (c.error.empty()) {
      ASSERT_TRUE(read.ok()) << c.name << ": " << read.error();
      EXPECT_EQ(read->site_origin, "o");
      // The key is the last of the eight paths, so "/k" here shows that the array form was read
      // through to its end.
      EXPECT_EQ(read->paths.one_time_key, "/k") << c.name;
    } else {
      ASSERT_FALSE(read.ok()) << c.name;
      EXPECT_EQ(read.error(), c.error) << c.name;
    }
  }
}

}  // namespace
}  // namespace launcher
