// The launcher asks for no content coding: a site answer in one (gzip here) fails through every
// command that reads it with a text naming the coding, not with what its bytes make of the JSON.
#include <gtest/gtest.h>

#include <functional>

#include "auth/account_commands.hpp"
#include "game/client_identification.hpp"
#include "game/patch_list.hpp"
#include "support/session_fixture.hpp"
#include "test_site.hpp"
#include "updater/update_check.hpp"

namespace launcher::testing {
namespace {

using test_site::Fault;

template <class T>
std::string outcome(const Result<T>& result) {
  return result ? "<ok>" : result.error();
}

// gzip of {"status":200,"message":"OK","data":null}
const std::string kGzipEnvelope(
    "\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\xab\x56\x2a\x2e\x49\x2c\x29\x2d\x56\xb2\x32\x32\x30"
    "\xd0\x51\xca\x4d\x2d\x2e\x4e\x4c\x4f\x55\xb2\x52\xf2\xf7\x56\xd2\x51\x4a\x49\x2c\x49\x54\xb2"
    "\xca\x2b\xcd\xc9\xa9\x05\x00\x5a\x1d\xfe\xe6\x29\x00\x00\x00",
    61);

Fault coded(std::string body, std::string coding) {
  Fault fault;
  fault.status = 200;
  fault.body = std::move(body);
  fault.headers = {{"Content-Encoding", std::move(coding)}};
  return fault;
}

TEST(ContentCoding, AGzipAnswerFailsNamingItsCodingInEveryCommand) {
  TempFolder data;
  test_site::TestSite site{data.path()};
  ASSERT_TRUE(site.start());
  SessionFixture session;
  auto state = session.state(site.base_url());
  const struct {
    std::string path;
    std::string query;  // of the address the command asks
    std::function<std::string()> command;
    std::string text;  // the command's own, before the HTTP client's
  } cases[] = {
      {"/api/auth/session", "", [&] { return outcome(auth_session(*state)); },
       "Failed to parse auth session response: "},
      {"/api/auth/one-time-key", "", [&] { return outcome(fetch_one_time_key(*state)); },
       "Failed to parse one-time-key response: "},
      {"/api/launcher/clients", "", [&] { return outcome(fetch_launcher_client_manifest(*state)); },
       "Failed to parse launcher client manifest response: "},
      {"/api/launcher/patches", "?server_slug=main&version=0",
       [&] { return outcome(fetch_launcher_patch_list(*state, "main", 0)); },
       "Failed to parse launcher patch list response: "},
      {"/launcher/linux/version.json", "",
       [&] {
         return outcome(fetch_update_manifest(state->http_client,
                                              site.base_url() + "/launcher/linux/version.json"));
       },
       "Failed to parse update manifest: "},
  };
  for (const auto& c : cases) {
    site.set_fault(c.path, coded(kGzipEnvelope, "gzip"));
    EXPECT_EQ(c.command(), c.text + "error decoding response body for url (" + site.base_url() +
                               c.path + c.query +
                               "): the site sent the answer with Content-Encoding gzip, which the "
                               "launcher did not ask for");
  }
}

}  // namespace
}  // namespace launcher::testing
