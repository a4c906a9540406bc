/*
 * Checks the form encoding of queries and the exact requests that the site API builders produce.
 * Requests are only built and inspected, and nothing is sent. Headers are compared as complete
 * ordered lists, so an extra, missing or moved header fails a test.
 */
#include "config/site_api.hpp"

#include <gtest/gtest.h>

#include "http/url_query.hpp"

namespace launcher {
namespace {

// Turns the headers into plain pairs, which compare with == and keep the order in which the
// builder added them.
std::vector<std::pair<std::string, std::string>> header_list(const HttpRequest& request) {
  std::vector<std::pair<std::string, std::string>> headers;
  for (const auto& h : request.headers) headers.emplace_back(h.name, h.value);
  return headers;
}

// Letters, digits and "*-._" stay, a space becomes "+", and other bytes become "%" with two
// upper-case hex digits. Encoding goes byte by byte, so one two-byte character gives two escapes.
TEST(FormEncoding, EncodesLikeHtmlForms) {
  const struct {
    std::string text;
    std::string encoded;
  } cases[] = {
      {"my server", "my+server"},
      {"aZ09*-._", "aZ09*-._"},
      {"a&b=c/d?e+f~", "a%26b%3Dc%2Fd%3Fe%2Bf%7E"},
      {"\xc3\xa9", "%C3%A9"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(form_encode(c.text), c.encoded) << c.text;
}

// The joining character depends on the address: "?" without a query, "&" after an existing one,
// nothing after a bare "?". A fragment stays behind the added pairs.
TEST(FormEncoding, AppendsPairsToTheAddressQuery) {
  const QueryPairs pairs = {{"server_slug", "my server"}, {"version", "0"}};
  const struct {
    std::string url;
    std::string result;
  } cases[] = {
      {"http://h/p", "http://h/p?server_slug=my+server&version=0"},
      {"http://h/p?a=1", "http://h/p?a=1&server_slug=my+server&version=0"},
      {"http://h/p?", "http://h/p?server_slug=my+server&version=0"},
      {"http://h/p#top", "http://h/p?server_slug=my+server&version=0#top"},
  };
  for (const auto& c : cases) EXPECT_EQ(with_query_pairs(c.url, pairs), c.result) << c.url;
}

TEST(SiteApi, LoginIsACompactJsonPostWithAccountHeaders) {
  // The spaces around the password must reach the body untouched, and its quote must come out
  // escaped.
  HttpRequest request = login_request("http://127.0.0.1:9//", "ann", " pa\"ss ", "sid=1");
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.url, "http://127.0.0.1:9/api/auth/login");
  EXPECT_EQ(request.body, R"({"password":" pa\"ss ","username":"ann"})");
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"Origin", "http://127.0.0.1:9"},
      {"Referer", "http://127.0.0.1:9/"},
      {"Cookie", "sid=1"},
      {"Content-Type", "application/json"}};
  EXPECT_EQ(header_list(request), expected);
}

TEST(SiteApi, EveryRequestHasItsMethodPathAndHeaders) {
  const std::string base = "https://site.test/";
  // The Cookie header is expected even when its value is empty: the builders add it without
  // looking at the text.
  const std::vector<std::pair<std::string, std::string>> account = {
      {"Origin", "https://site.test"}, {"Referer", "https://site.test/"}, {"Cookie", ""}};
  const std::vector<std::pair<std::string, std::string>> cookie_only = {{"Cookie", ""}};
  const std::vector<std::pair<std::string, std::string>> none;
  const struct {
    const char* name;
    HttpRequest request;
    const char* method;
    const char* url;
    // A reference, so the header lists are declared before the table and must outlive it.
    const std::vector<std::pair<std::string, std::string>>& headers;
  } cases[] = {
      {"session", session_request(base, ""), "GET", "https://site.test/api/auth/session",
       cookie_only},
      {"logout", logout_request(base, ""), "POST", "https://site.test/api/auth/logout", account},
      {"one-time key", one_time_key_request(base, ""), "POST",
       "https://site.test/api/auth/one-time-key", account},
      {"client versions", client_versions_request(base), "GET",
       "https://site.test/api/launcher/clients", none},
      {"patch list", patch_list_request(base, "my server", 0), "GET",
       "https://site.test/api/launcher/patches?server_slug=my+server&version=0", none},
      {"client args", client_args_request(base, ""), "GET",
       "https://site.test/api/auth/client-args", cookie_only},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.request.method, c.method) << c.name;
    EXPECT_EQ(c.request.url, c.url) << c.name;
    EXPECT_EQ(header_list(c.request), c.headers) << c.name;
    // The POST requests in this table carry no body either; among the builders only login sets
    // one.
    EXPECT_EQ(c.request.body, "") << c.name;
  }
}

}  // namespace
}  // namespace launcher
