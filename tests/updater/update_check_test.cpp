// Reading the update manifest and check_self_update against the local test site.
#include "updater/update_check.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <nlohmann/json.hpp>
#include <string>

#include "../support/recording_app.hpp"
#include "lib/executor.hpp"
#include "test_site.hpp"
#include "test_support.hpp"  // the updater tests' temporary folders and files

namespace launcher {
namespace {

// Publishes update manifests on a local test site and checks how they are read, fetched and judged
// against the running version. The base fixture serves a temporary folder, and its fetch calls
// fetch_update_manifest directly on an address. A derived fixture puts the address in
// ZQ_LAUNCHER_UPDATE_URL and runs the whole check_self_update command with an app whose version a
// test can set. Tests publish or set a fault first and fetch afterwards, and failures are mostly
// compared by the start of their message, so the wording of a parser or network library stays
// open.
constexpr const char* kManifestPath = "/launcher/linux/version.json";

class UpdateManifestSite : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(site_.start()); }

  // The file path below the served folder mirrors kManifestPath; if one changes, the other must
  // too, or manifest_url leads to nothing.
  void publish(const std::string& manifest) {
    updater::testing::write_file(folder_.path() / "launcher" / "linux" / "version.json", manifest);
  }
  std::string manifest_url() const { return site_.base_url() + kManifestPath; }
  // Each call makes its own client, so no connection carries over between fetches. The check is an
  // EXPECT because a fatal ASSERT can only stand in a function that returns void.
  Result<UpdateManifest> fetch(const std::string& url) {
    auto client = HttpClient::create();
    EXPECT_TRUE(client.ok());
    return fetch_update_manifest(*client, url);
  }

  updater::testing::TempFolder folder_;
  // Declared after folder_, because its initializer reads folder_'s path; on destruction the site
  // goes first, while its folder still exists.
  test_site::TestSite site_{folder_.path()};
};

struct ManifestCase {
  const char* label;
  const char* body;
  // Empty when the manifest must read; else the start of the failure message.
  const char* failure;
  // Compared only when the manifest must read. A null and an absent "notes" both have to give
  // nullopt, so those cases leave this out.
  std::optional<std::string> notes = std::nullopt;
};

// The parameter interface is mixed in on its own, since TestWithParam would bring a second
// ::testing::Test base beside the one from UpdateManifestSite.
class ManifestReading : public UpdateManifestSite,
                        public ::testing::WithParamInterface<ManifestCase> {};

TEST_P(ManifestReading, ReadsTheBareManifestOrFailsWithTheParsePrefix) {
  publish(GetParam().body);
  auto manifest = fetch(manifest_url());
  // Made a std::string because comparing two const char* would compare addresses, not text.
  if (std::string(GetParam().failure).empty()) {
    ASSERT_TRUE(manifest.ok()) << manifest.error();
    EXPECT_EQ(manifest->version, "0.2.0");
    EXPECT_EQ(manifest->url, "http://pkg.test/u.zip");
    // The digest comes back exactly as written; its upper case is kept at this stage.
    EXPECT_EQ(manifest->sha256, "AB");
    EXPECT_EQ(manifest->notes, GetParam().notes);
  } else {
    ASSERT_FALSE(manifest.ok());
    // rfind with position 0 can match only at the very start, so 0 means the message begins with
    // the expected text.
    EXPECT_EQ(manifest.error().rfind(GetParam().failure, 0), 0u) << manifest.error();
  }
}

// The envelope case has all three required keys, but inside "data", so the top level fails on the
// first one, `version`. Blanks after the closing brace are accepted, while any other text there,
// such as the x, is an error. A repeated key fails too, instead of the last value winning.
INSTANTIATE_TEST_SUITE_P(
    Cases, ManifestReading,
    ::testing::Values(
        ManifestCase{"with_notes",
                     R"({"version":"0.2.0","url":"http://pkg.test/u.zip","sha256":"AB",)"
                     R"("notes":"Faster start"})",
                     "", "Faster start"},
        ManifestCase{"notes_null",
                     R"({"version":"0.2.0","url":"http://pkg.test/u.zip","sha256":"AB",)"
                     R"("notes":null})",
                     ""},
        ManifestCase{"notes_absent_extra_keys_ignored",
                     R"({"channel":"stable","version":"0.2.0","url":"http://pkg.test/u.zip",)"
                     R"("sha256":"AB","size":{"bytes":1}}  )",
                     ""},
        ManifestCase{"wrapped_in_the_envelope",
                     R"({"status":200,"message":"OK","data":{"version":"0.2.0",)"
                     R"("url":"http://pkg.test/u.zip","sha256":"AB"}})",
                     "Failed to parse update manifest: missing field `version`"},
        ManifestCase{"sha256_missing", R"({"version":"0.2.0","url":"http://pkg.test/u.zip"})",
                     "Failed to parse update manifest: missing field `sha256`"},
        ManifestCase{"version_as_number",
                     R"({"version":2,"url":"http://pkg.test/u.zip","sha256":"AB"})",
                     "Failed to parse update manifest: invalid type"},
        ManifestCase{"key_given_twice",
                     R"({"version":"0.2.0","version":"0.3.0","url":"u","sha256":"AB"})",
                     "Failed to parse update manifest: "},
        ManifestCase{"text_after_the_object", R"({"version":"0.2.0","url":"u","sha256":"AB"} x)",
                     "Failed to parse update manifest: "},
        ManifestCase{"not_json", "<html>", "Failed to parse update manifest: "}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(UpdateManifestSite, FailedStatusIsReportedWithoutReadingTheBody) {
  auto manifest = fetch(site_.base_url() + "/launcher-test/unread-404");
  ASSERT_FALSE(manifest.ok());
  EXPECT_EQ(manifest.error(), "Update manifest request failed with status 404 Not Found");

  // The site stopped sending its 64 MiB body because nobody read it.
  auto client = HttpClient::create();
  ASSERT_TRUE(client.ok());
  // The report is asked for only after fetch has returned, when the client that got the 404 has
  // gone out of scope.
  auto report =
      client->send({"GET", site_.base_url() + "/launcher-test/unread-404/report", {}, {}});
  ASSERT_TRUE(report.ok()) << report.error();
  EXPECT_EQ(nlohmann::json::parse(report->body),
            (nlohmann::json{{"finished", true}, {"complete", false}}));
}

TEST_F(UpdateManifestSite, AnEndlessManifestEndsAtTheCap) {
  publish("{}");
  test_site::Fault endless;
  // 2^40 bytes is 1 TiB, far more than a test could read to the end. The 64-bit type is needed
  // because the shift would overflow a plain int.
  endless.oversized = std::uint64_t{1} << 40;
  site_.set_fault(kManifestPath, endless);
  auto manifest = fetch(manifest_url());
  ASSERT_FALSE(manifest.ok());
  // Read as it was published, "{}" would fail on a missing field, so this message shows that the
  // size limit ended the read. The limit is taken from kMaxAnswerBytes so that the test follows a
  // change of it.
  EXPECT_EQ(manifest.error(),
            "Failed to parse update manifest: error reading response body for url (" +
                manifest_url() + "): the answer is larger than " + std::to_string(kMaxAnswerBytes) +
                " bytes");
}

TEST_F(UpdateManifestSite, UnsendableAddressFailsWithTheFetchPrefix) {
  // An empty address, text that is no URL and a loopback port where no server is expected must all
  // end with the same prefix, whether the request could not be built or not be connected.
  for (const std::string url : {"", "not an address", "http://127.0.0.1:1/version.json"}) {
    auto manifest = fetch(url);
    ASSERT_FALSE(manifest.ok()) << url;
    EXPECT_EQ(manifest.error().rfind("Failed to fetch update manifest: ", 0), 0u)
        << manifest.error();
  }
}

// check_self_update with the manifest address from ZQ_LAUNCHER_UPDATE_URL.
class CheckSelfUpdate : public UpdateManifestSite {
 protected:
  // The base SetUp comes first because manifest_url needs the started site. The last argument of
  // setenv makes it replace a value already in the environment.
  void SetUp() override {
    UpdateManifestSite::SetUp();
    setenv("ZQ_LAUNCHER_UPDATE_URL", manifest_url().c_str(), 1);
  }
  // The environment belongs to the whole process, so the address would otherwise reach later
  // tests. This also clears an address that a test set in place of the published one.
  void TearDown() override { unsetenv("ZQ_LAUNCHER_UPDATE_URL"); }

  // The version is pasted into the JSON unescaped, so it must hold no quote or backslash. The
  // manifest is published even when the variable points elsewhere; the command follows the
  // variable alone. Only the app and the executor are given to the command, the other three
  // context arguments being null.
  Result<UpdateStatus> check(const std::string& remote_version) {
    publish(R"({"version":")" + remote_version +
            R"(","url":"http://pkg.test/u.zip?channel=stable","sha256":" AB "})");
    return check_self_update_command(CommandContext(app_, executor_, nullptr, nullptr, nullptr));
  }

  // The package version is whatever a test sets.
  class VersionedApp : public testing::RecordingApp {
   public:
    std::string package_version() const override { return version; }
    std::string version = "0.1.9";
  };
  VersionedApp app_;
  Executor executor_{1};
};

// Compared as text, "0.1.10" would sort before "0.1.9"; the update is offered only if the last
// parts are compared as the numbers 10 and 9. The answer is compared as dumped text because
// comparing JSON objects would not notice a changed key order.
TEST_F(CheckSelfUpdate, AnswersTheStatusWithKeysInOrderAndNoSideEffects) {
  auto status = check("0.1.10");
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_EQ(to_json_value(*status).dump(),
            R"({"currentVersion":"0.1.9","latestVersion":"0.1.10","updateAvailable":true,)"
            R"("downloadUrl":"http://pkg.test/u.zip?channel=stable","notes":null,)"
            R"("manifestUrl":")" +
                manifest_url() + R"("})");
  EXPECT_TRUE(app_.events().empty());
  EXPECT_FALSE(app_.exit_code().has_value());
}

TEST_F(CheckSelfUpdate, EqualVersionIsNotAnUpdate) {
  auto status = check("0.1.9");
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_FALSE(status->update_available);
  EXPECT_EQ(status->latest_version, "0.1.9");
}

struct CheckFailureCase {
  const char* label;
  const char* remote;
  const char* local;
  const char* url;  // null: the published manifest; "/...": a path on the site
  const char* message_start;
};

class CheckSelfUpdateFailure : public CheckSelfUpdate,
                               public ::testing::WithParamInterface<CheckFailureCase> {};

TEST_P(CheckSelfUpdateFailure, FailsWithTheMessageOfTheStepThatFailed) {
  const CheckFailureCase& c = GetParam();
  app_.version = c.local;
  if (c.url != nullptr) {
    // An address starting with a slash gets the site's base address in front, which is known only
    // at run time and so cannot stand in the case table. This must happen before check, which
    // reads the variable.
    const std::string url = c.url[0] == '/' ? site_.base_url() + c.url : c.url;
    setenv("ZQ_LAUNCHER_UPDATE_URL", url.c_str(), 1);
  }
  auto status = check(c.remote);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().rfind(c.message_start, 0), 0u) << status.error();
}

// Versions are neither trimmed nor stripped of a leading v, and two parts such as 0.2 are not
// enough. When both versions are invalid, the remote one is named. The three cases with an address
// use valid versions, so their failure can come only from getting or reading the manifest.
INSTANTIATE_TEST_SUITE_P(
    Messages, CheckSelfUpdateFailure,
    ::testing::Values(
        CheckFailureCase{"remote_with_leading_v", "v0.2.0", "0.1.9", nullptr,
                         "Invalid remote version 'v0.2.0': "},
        CheckFailureCase{"remote_with_blank", "0.2.0 ", "0.1.9", nullptr,
                         "Invalid remote version '0.2.0 ': "},
        CheckFailureCase{"both_invalid_names_remote", "0.2", "x", nullptr,
                         "Invalid remote version '0.2': "},
        CheckFailureCase{"local_invalid", "0.2.0", "0.1", nullptr, "Invalid local version '0.1': "},
        CheckFailureCase{"manifest_missing", "0.2.0", "0.1.9", "/launcher/linux/none.json",
                         "Update manifest request failed with status 404 Not Found"},
        CheckFailureCase{"manifest_unreachable", "0.2.0", "0.1.9", "http://127.0.0.1:1/v.json",
                         "Failed to fetch update manifest: "},
        CheckFailureCase{"manifest_unreadable", "0.2.0", "0.1.9", "/test/bytes?bytes=10",
                         "Failed to parse update manifest: "}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace launcher
