// Downloading the update package against the local test site: the size cap.
#include "updater/update_download.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "../support/recording_app.hpp"
#include "lib/executor.hpp"
#include "lib/sha256.hpp"
#include "test_site.hpp"
#include "test_support.hpp"  // the updater tests' temporary folders and files

namespace launcher {
namespace {

namespace fs = std::filesystem;

// One MiB, 1048576 bytes, handed to the download as its limit, so one byte more is enough to go
// over it and the test needs no large file.
constexpr std::uint64_t kCap = 1024 * 1024;
// Used both for the manifest's URL and for the fault's path. The cases write their file under the
// same relative path in the site folder, so the three have to change together.
constexpr const char* kPackagePath = "/launcher/packages/update.zip";

// One way of going over the cap. serve is a plain function pointer, so the lambdas given for it
// cannot capture anything; they get the folder and the site as arguments.
struct OversizedCase {
  const char* label;
  // Makes the site's answer for the package larger than kCap.
  void (*serve)(const fs::path& site_folder, test_site::TestSite& site);
};

class PackageDownloadCap : public ::testing::TestWithParam<OversizedCase> {};

// The answer is set up before the site starts, then a single download is made with kCap as its
// limit. The exact error text matters: a failed connection, a missing file or a hash mismatch
// would also make the download fail, but not with this message.
TEST_P(PackageDownloadCap, FailsWithTheCapAndLeavesNoFile) {
  updater::testing::TempFolder folder;
  test_site::TestSite site{folder.path() / "site"};
  GetParam().serve(folder.path() / "site", site);
  ASSERT_TRUE(site.start());
  auto client = HttpClient::create();
  ASSERT_TRUE(client.ok());
  testing::RecordingApp app;
  Executor executor(1);
  const fs::path package = folder.path() / "0.2.0-1-portable-update.zip";
  // The hash is that of a text neither case serves, so the package could not pass as valid even if
  // the cap were ignored.
  const UpdateManifest manifest{"0.2.0", site.base_url() + kPackagePath,
                                sha256_bytes_hex("anything"), std::nullopt};

  auto downloaded = download_and_verify_update(*client, manifest, package, app, executor, kCap);
  ASSERT_FALSE(downloaded.ok());
  EXPECT_EQ(downloaded.error(),
            "Launcher update package is larger than " + std::to_string(kCap) + " bytes");
  EXPECT_FALSE(fs::exists(package));
  // No event counts past the cap.
  for (const auto& event : app.events()) {
    const auto payload = nlohmann::json::parse(event.payload);
    EXPECT_LE(payload["downloaded"].get<std::uint64_t>(), kCap) << event.payload;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, PackageDownloadCap,
    ::testing::Values(OversizedCase{"endless_body_without_length",
                                    [](const fs::path& site_folder, test_site::TestSite& site) {
                                      // Found, then answered with the endless body instead.
                                      updater::testing::write_file(
                                          site_folder / "launcher" / "packages" / "update.zip", "");
                                      test_site::Fault endless;
                                      // 2^40 bytes is 1048576 times kCap, so the transfer has to
                                      // be cut off by the cap rather than reach its end.
                                      endless.oversized = std::uint64_t{1} << 40;
                                      site.set_fault(kPackagePath, endless);
                                    }},
                      OversizedCase{"announced_length_past_the_cap",
                                    [](const fs::path& site_folder, test_site::TestSite&) {
                                      // 1048577 bytes, the smallest size that is over the cap.
                                      updater::testing::write_file(
                                          site_folder / "launcher" / "packages" / "update.zip",
                                          std::string(kCap + 1, 'p'));
                                    }}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace launcher
