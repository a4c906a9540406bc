/*
 * Tests the HTTP client against sites run by the test itself. The fixture starts one site and
 * holds two clients, one with the cookie jar and User-Agent and one with neither. A test sets a
 * fault for a path where it needs one, sends a request, and checks the answer, the error text or
 * what the site recorded; /test/echo returns the request as the site saw it. Slow or broken sites
 * are paired with short limits, so that the limit under test is the one that runs out.
 */
#include "http/http_client.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <thread>

#include "lib/text_excerpt.hpp"
#include "raw_site.hpp"
#include "test_site.hpp"

namespace launcher {
namespace {

using test_site::TestSite;

// The pairs of one Cookie header in name order (the jar's own order is not fixed).
std::vector<std::string> sorted_cookies(const std::vector<std::string>& headers) {
  // More than one Cookie header fails the test here, but the pairs of the first are still returned
  // for the caller's comparison.
  EXPECT_EQ(headers.size(), 1U);
  std::vector<std::string> pairs;
  if (headers.empty()) return pairs;
  std::string_view text = headers.front();
  while (!text.empty()) {
    auto end = text.find("; ");
    pairs.emplace_back(text.substr(0, end));
    // For "a=1; b=2" the first round takes "a=1" and leaves "b=2"; the second finds no separator,
    // takes the rest and ends the loop. The npos case needs its own branch, since npos + 2 would
    // wrap round to 1.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 2);
  }
  std::sort(pairs.begin(), pairs.end());
  return pairs;
}

// GoogleTest builds a new fixture object for every test, so each one starts with a fresh site and
// an empty jar, and cookies cannot leak from one test into the next.
class HttpClientTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running against a site that is not there.
  void SetUp() override { ASSERT_TRUE(site.start()); }

  std::string url(const std::string& path) const { return site.base_url() + path; }

  // The headers named `name` that /test/echo saw.
  std::vector<std::string> echoed(const HttpClient& client, const std::string& name,
                                  std::vector<HttpHeader> headers = {}) {
    auto sent = client.send({"GET", url("/test/echo"), std::move(headers), ""});
    EXPECT_TRUE(sent.ok()) << sent.error();
    std::vector<std::string> values;
    const auto echo = nlohmann::json::parse(sent->body);
    // The echo lists headers as name and value pairs, so a header sent twice gives two values.
    // Names are compared with their case, so `name` must be spelled as it was sent.
    for (const auto& pair : echo["headers"]) {
      if (pair[0] == name) values.push_back(pair[1]);
    }
    return values;
  }

  TestSite site{LAUNCHER_SOURCE_DIR "/tools/test_site/data"};
  HttpClient launcher_client = *make_launcher_http_client();
  HttpClient default_client = *HttpClient::create();
};

TEST_F(HttpClientTest, OnlyTheLauncherClientSendsItsUserAgent) {
  EXPECT_EQ(echoed(launcher_client, "User-Agent"), std::vector<std::string>{"launcher/0.1.8"});
  EXPECT_EQ(echoed(default_client, "User-Agent"), std::vector<std::string>{});
}

TEST_F(HttpClientTest, JarCookiesGoOnlyToRequestsWithoutACookieHeader) {
  // The %3D in the query is an encoded "=", so the site sets the cookie jar=1.
  ASSERT_TRUE(launcher_client.send({"GET", url("/test/set-cookie?cookie=jar%3D1"), {}, ""}).ok());
  EXPECT_EQ(echoed(launcher_client, "Cookie"), std::vector<std::string>{"jar=1"});
  // Comparing the whole list shows both that own=2 was sent and that jar=1 was not added to it.
  EXPECT_EQ(echoed(launcher_client, "Cookie", {{"Cookie", "own=2"}}),
            std::vector<std::string>{"own=2"});
  // An empty header of our own still keeps the jar out (cpp-httplib does not list the empty
  // header itself).
  EXPECT_EQ(echoed(launcher_client, "Cookie", {{"Cookie", ""}}), std::vector<std::string>{});
  // Copies share the jar; the default client has none.
  HttpClient copy = launcher_client;
  EXPECT_EQ(echoed(copy, "Cookie"), std::vector<std::string>{"jar=1"});
  ASSERT_TRUE(default_client.send({"GET", url("/test/set-cookie?cookie=d%3D1"), {}, ""}).ok());
  EXPECT_EQ(echoed(default_client, "Cookie"), std::vector<std::string>{});
}

TEST_F(HttpClientTest, CookiesSetInAnswerToAnOwnCookieRequestEnterTheJar) {
  // The query decodes to "late=3; Path=/". This request runs outside the jar because of its own
  // Cookie header, so late=3 gets there only by the import after the transfer. The check below
  // also shows that own=2, which the caller sent, is not taken for a cookie of the site.
  auto sent = launcher_client.send(
      {"GET", url("/test/set-cookie?cookie=late%3D3%3B%20Path%3D%2F"), {{"Cookie", "own=2"}}, ""});
  ASSERT_TRUE(sent.ok()) << sent.error();
  EXPECT_EQ(echoed(launcher_client, "Cookie"), std::vector<std::string>{"late=3"});
}

TEST_F(HttpClientTest, FinalAnswerAfterRedirectsKeepsItsSetCookieValuesInOrder) {
  // The inner query is encoded twice because two handlers decode it. The redirect turns %26 into
  // "&" and %253D into %3D, giving /test/set-cookie?cookie=a%3D1&cookie=b%3D2&cookie=c%3D3, and
  // the second handler turns %3D into "=".
  auto sent = launcher_client.send(
      {"GET",
       url("/test/redirect?cookie=hop%3D1&to=%2Ftest%2Fset-cookie%3Fcookie%3Da%253D1%26cookie%3Db"
           "%253D2%26cookie%3Dc%253D3"),
       {},
       ""});
  ASSERT_TRUE(sent.ok()) << sent.error();
  EXPECT_EQ(sent->head.status, 200);
  // The lower-case name checks that case is ignored. hop=1 is missing because it came with the
  // redirect, not with the final answer.
  EXPECT_EQ(sent->head.header_values("set-cookie"),
            (std::vector<std::string>{"a=1", "b=2", "c=3"}));
  EXPECT_EQ(sent->body, "{}");
  // The jar, unlike the head, keeps cookies from every answer on the way, so hop=1 is here.
  EXPECT_EQ(sorted_cookies(echoed(launcher_client, "Cookie")),
            (std::vector<std::string>{"a=1", "b=2", "c=3", "hop=1"}));
}

TEST_F(HttpClientTest, StreamsTheBodyInChunksAfterTheHead) {
  constexpr std::size_t kSize = 3 * 1024 * 1024;
  std::optional<HttpResponseHead> head;
  std::string body;
  std::size_t chunks = 0;
  auto streamed = default_client.send_streaming(
      {"GET", url("/test/bytes?bytes=" + std::to_string(kSize)), {}, ""},
      [&](const HttpResponseHead& h) -> Result<void> {
        // An empty body at this point proves that the head is delivered before the first chunk;
        // the callback below checks the same order from its side.
        EXPECT_TRUE(body.empty());
        head = h;
        return {};
      },
      [&](std::string_view chunk) -> Result<void> {
        EXPECT_TRUE(head.has_value());
        body.append(chunk);
        ++chunks;
        return {};
      });
  ASSERT_TRUE(streamed.ok()) << streamed.error();
  EXPECT_EQ(head->status, 200);
  EXPECT_EQ(head->content_length, kSize);
  ASSERT_EQ(body.size(), kSize);
  EXPECT_EQ(body.substr(26, 3), "abc");
  // One single chunk would mean that the body was gathered first and not streamed.
  EXPECT_GT(chunks, 1U);
}

TEST_F(HttpClientTest, ACallbackErrorEndsTheTransferAndIsTheResult) {
  std::size_t received = 0;
  auto streamed = default_client.send_streaming(
      {"GET", url("/test/bytes?bytes=4000000"), {}, ""},
      [](const HttpResponseHead&) -> Result<void> { return {}; },
      [&](std::string_view chunk) -> Result<void> {
        received += chunk.size();
        return fail("disk full");
      });
  ASSERT_FALSE(streamed.ok());
  EXPECT_EQ(streamed.error(), "disk full");
  // Fewer bytes than the whole body shows that the error stopped the transfer, and was not merely
  // reported at its end.
  EXPECT_LT(received, 4000000U);

  auto refused = default_client.send_streaming(
      {"GET", url("/test/echo"), {}, ""},
      [](const HttpResponseHead& h) -> Result<void> {
        // Putting the status into the error proves two things at once: the head was already filled
        // in when the callback ran, and its error came back unchanged.
        return fail("status " + std::to_string(h.status));
      },
      [](std::string_view) -> Result<void> { return {}; });
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "status 200");
}

TEST_F(HttpClientTest, ABodyCutShortIsABodyErrorAfterTheHead) {
  test_site::Fault cut;
  cut.cut_after = 1000;
  site.set_fault("/test/bytes", cut);
  auto sent = default_client.send({"GET", url("/test/bytes?bytes=5000"), {}, ""});
  // The call succeeds although the body is incomplete: 1000 of the 5000 announced bytes stay in
  // `body`, and `body_error` tells the caller not to take them for the whole.
  ASSERT_TRUE(sent.ok()) << sent.error();
  EXPECT_EQ(sent->head.status, 200);
  EXPECT_EQ(sent->head.content_length, 5000U);
  EXPECT_EQ(sent->body.size(), 1000U);
  ASSERT_TRUE(sent->body_error.has_value());
  EXPECT_NE(sent->body_error->find(url("/test/bytes")), std::string::npos) << *sent->body_error;

  // Streaming has no response object to carry a body error, so the same cut makes the call itself
  // fail.
  auto streamed = default_client.send_streaming(
      {"GET", url("/test/bytes?bytes=5000"), {}, ""},
      [](const HttpResponseHead&) -> Result<void> { return {}; },
      [](std::string_view) -> Result<void> { return {}; });
  EXPECT_FALSE(streamed.ok());
}

TEST_F(HttpClientTest, SendFailsWithTheAddressAndTheReasonWhenNoAnswerCame) {
  // The address is taken while the site runs and used after it stops, so nothing answers there.
  const std::string closed = site.base_url() + "/api/launcher/clients";
  site.stop();
  const struct {
    std::string url;
    std::string reason;
  } cases[] = {
      {closed, "Couldn't connect"},
      {"api/launcher/clients", "invalid URL"},
      {"", "invalid URL"},
      {"ftp://127.0.0.1/x", "Protocol"},
  };
  for (const auto& c : cases) {
    auto sent = launcher_client.send({"GET", c.url, {}, ""});
    ASSERT_FALSE(sent.ok()) << c.url;
    // The address stands in the text exactly as given, so the empty one must show up as "()".
    EXPECT_NE(sent.error().find("(" + c.url + ")"), std::string::npos) << sent.error();
    EXPECT_NE(sent.error().find(c.reason), std::string::npos) << sent.error();
  }
}

TEST_F(HttpClientTest, PostsItsBodyWithoutAddedContentType) {
  auto sent = launcher_client.send({"POST", url("/test/echo"), {{"Cookie", ""}}, ""});
  ASSERT_TRUE(sent.ok()) << sent.error();
  auto echo = nlohmann::json::parse(sent->body);
  EXPECT_EQ(echo["method"], "POST");
  // libcurl adds a form Content-Type to a POST by default, so its absence here has to be brought
  // about by the client.
  for (const auto& pair : echo["headers"]) EXPECT_NE(pair[0], "Content-Type");

  sent = launcher_client.send(
      {"POST", url("/test/echo"), {{"Content-Type", "application/json"}}, R"({"a":1})"});
  ASSERT_TRUE(sent.ok()) << sent.error();
  EXPECT_EQ(nlohmann::json::parse(sent->body)["body"], R"({"a":1})");
}

TEST_F(HttpClientTest, OneClientServesManyThreadsAtOnce) {
  std::vector<std::thread> threads;
  // Each thread writes only its own element, so no lock is needed. A thread that fails in any
  // round returns early and leaves its 0, which the comparison after the joins reports.
  std::vector<int> statuses(8, 0);
  for (std::size_t i = 0; i < statuses.size(); ++i) {
    // `i` is captured by value because the loop changes it while the threads run; the other locals
    // are captured by reference and stay alive until the joins.
    threads.emplace_back([&, i] {
      const std::string cookie = "t" + std::to_string(i) + "%3D1";
      for (int round = 0; round < 5; ++round) {
        auto sent = launcher_client.send({"GET", url("/test/set-cookie?cookie=" + cookie), {}, ""});
        if (!sent.ok() || sent->head.status != 200) return;
      }
      statuses[i] = 200;
    });
  }
  // All threads must have ended before `statuses` is read.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(statuses, std::vector<int>(8, 200));
  // Forty answers leave eight cookies, since each thread sets the same name five times and the jar
  // replaces it. A cookie lost between threads would be missing here.
  EXPECT_EQ(
      sorted_cookies(echoed(launcher_client, "Cookie")),
      (std::vector<std::string>{"t0=1", "t1=1", "t2=1", "t3=1", "t4=1", "t5=1", "t6=1", "t7=1"}));
}

// A site that stalls before its head, in the middle of the body or drips bytes slower than one
// a second: every request ends with the address and the limit that ran out, on one-second
// limits.
TEST_F(HttpClientTest, AStalledAnswerFailsNamingTheAddressAndTheLimit) {
  using namespace std::chrono_literals;
  // The limits are connect, stall and head in that order. The fourth, for the whole answer, keeps
  // its default of 120 seconds and so cannot be the one that ends these requests.
  auto client = *HttpClient::create({false, std::nullopt, {1s, 1s, 1s}});
  test_site::Fault before_head, mid_body, drip;
  before_head.stall = 30s;
  mid_body.body_stall_after = 100;
  mid_body.body_stall = 30s;
  // Gaps of 1.5 seconds leave one-second spans without a single byte, although data keeps coming.
  drip.drip = 1500ms;
  const std::string stall = "timed out: the site sent less than 1 byte per second for 1 seconds";
  const struct {
    const char* name;
    test_site::Fault fault;
    bool head_arrives;
    std::string reason;
  } cases[] = {{"before the head", before_head, false,
                "timed out: the answer's head was not complete within 1 seconds"},
               {"mid-body", mid_body, true, stall},
               {"drip", drip, true, stall}};
  const std::string address = url("/test/bytes?bytes=5000");
  for (const auto& c : cases) {
    site.set_fault("/test/bytes", c.fault);
    auto sent = client.send({"GET", address, {}, ""});
    ASSERT_EQ(sent.ok(), c.head_arrives) << c.name;
    // A limit that runs out before the head fails the call, while one that runs out later leaves
    // its text in `body_error`; both must read the same way.
    const std::string text = sent.ok() ? sent->body_error.value_or("") : sent.error();
    EXPECT_NE(text.find("(" + address + "): " + c.reason), std::string::npos) << c.name << text;
  }
}

// Six bytes every seven seconds is less than one a second, but each burst lifts a speed
// averaged over a few seconds above it: only bytes counted per stall window catch the site.
// A streamed answer has no overall limit, so the stall is what ends it.
TEST_F(HttpClientTest, BurstsBelowTheRateAreAStall) {
  using namespace std::chrono_literals;
  // With a stall of 8 seconds, any span of 8 seconds needs at least 8 bytes. The span that starts
  // just after one burst holds only the next one, 6 bytes, and so ends the transfer.
  auto client = *HttpClient::create({false, std::nullopt, {30s, 8s}});
  test_site::Fault bursts;
  bursts.drip = 7s;
  bursts.drip_bytes = 6;
  site.set_fault("/test/bytes", bursts);
  std::size_t received = 0;
  auto streamed = client.send_streaming(
      {"GET", url("/test/bytes?bytes=600"), {}, ""},
      [](const HttpResponseHead&) -> Result<void> { return {}; },
      [&](std::string_view chunk) -> Result<void> {
        received += chunk.size();
        return {};
      });
  ASSERT_FALSE(streamed.ok());
  EXPECT_NE(
      streamed.error().find("timed out: the site sent less than 1 byte per second for 8 seconds"),
      std::string::npos)
      << streamed.error();
  // The whole body would take 100 bursts, over eleven minutes; fewer bytes show that the client
  // gave up on the way.
  EXPECT_LT(received, 600U);
}

// Heads no HTTP server library sends: a header line dripped at two bytes a second (above the
// stall rate, so only the head's limit ends it) and a header line of 10 MiB. An answer read
// whole whose body keeps coming fast enough ends at the whole-answer limit.
TEST_F(HttpClientTest, HostileHeadsAndEndlessAnswersEndNamingTheirLimit) {
  using namespace std::chrono_literals;
  // Connect 30, stall 2, head 2 and whole answer 6 seconds, so each case below runs into a
  // different rule.
  auto client = *HttpClient::create({false, std::nullopt, {30s, 2s, 2s, 6s}});
  test_site::RawSite header_drip("HTTP/1.1 200 OK\r\nX-Slow: ", 500ms);
  test_site::RawSite long_line(
      "HTTP/1.1 200 OK\r\nX-Long: " + std::string(10 * 1024 * 1024, 'a') + "\r\n\r\n{}", 0ms);
  ASSERT_TRUE(header_drip.start());
  ASSERT_TRUE(long_line.start());
  test_site::Fault endless;
  // 64 bytes every 100 ms is about 640 a second, far above the stall rate, yet 1,000,000 bytes
  // would need some 26 minutes. Only the limit of 6 seconds for the whole answer can end it.
  endless.drip = 100ms;
  endless.drip_bytes = 64;
  site.set_fault("/test/bytes", endless);
  const struct {
    std::string address;
    bool head_arrives;
    std::string reason;
  } cases[] = {
      {header_drip.base_url() + "/x", false,
       "timed out: the answer's head was not complete within 2 seconds"},
      {long_line.base_url() + "/x", false, "a header line of the answer is longer than 100 KiB"},
      {url("/test/bytes?bytes=1000000"), true,
       "timed out: the answer was not complete within 6 seconds"},
  };
  for (const auto& c : cases) {
    auto sent = client.send({"GET", c.address, {}, ""});
    ASSERT_EQ(sent.ok(), c.head_arrives) << c.address;
    const std::string text = sent.ok() ? sent->body_error.value_or("") : sent.error();
    EXPECT_NE(text.find("(" + c.address + "): " + c.reason), std::string::npos) << text;
  }
}

// A body never follows a redirect to another origin (another port is another origin), nor does
// a request held to its origin; the request's own Cookie header is dropped on the way there.
// On the same origin, redirects are followed as they come.
TEST_F(HttpClientTest, RedirectsToAnotherOriginCarryNoBodyAndNoCookie) {
  TestSite other{LAUNCHER_SOURCE_DIR "/tools/test_site/data"};
  ASSERT_TRUE(other.start());
  auto redirect = [&](const std::string& to, int code) {
    return url("/test/redirect?code=" + std::to_string(code) + "&to=" + to);
  };
  const std::string away = other.base_url() + "/test/echo";
  // A 307 repeats the method and the body at the new address, so following it would hand the
  // password to the other site.
  HttpRequest with_body{"POST", redirect(away, 307), {}, R"({"password":"secret"})"};
  // With an empty body, only `stay_on_origin` holds this request back.
  HttpRequest held{"POST", redirect(away, 307), {}, ""};
  held.stay_on_origin = true;
  // libcurl by default turns a POST into a GET on a 301; the request must be refused all the same.
  HttpRequest held_moved{"POST", redirect(away, 301), {}, ""};
  held_moved.stay_on_origin = true;
  // libcurl follows the first of two Location headers; a same-origin second one hides nothing.
  HttpRequest two_locations{
      "POST", redirect(away, 307) + "&then=" + url("/test/echo"), {}, R"({"password":"secret"})"};
  for (const HttpRequest& request : {with_body, held, held_moved, two_locations}) {
    auto sent = launcher_client.send(request);
    ASSERT_FALSE(sent.ok()) << request.url;
    EXPECT_EQ(sent.error(), "error following redirect for url (" + request.url +
                                "): the site redirected to another origin (" + away +
                                "), where this request is not sent");
  }
  // The error text alone would not prove that nothing was sent; the other site's own record does.
  EXPECT_TRUE(other.requests().empty());

  // A GET without a body may go to the other origin, so this one succeeds, but it must arrive
  // without the caller's Cookie header.
  auto cookie_request =
      launcher_client.send({"GET", redirect(away, 302), {{"Cookie", "session=secret"}}, ""});
  ASSERT_TRUE(cookie_request.ok()) << cookie_request.error();
  const auto recorded = other.requests();
  // Exactly one request has to have arrived: with none, the loop below would have no headers to
  // check.
  ASSERT_EQ(recorded.size(), 1U);
  for (const auto& [name, value] : recorded.front().headers) {
    EXPECT_NE(name, "Cookie") << value;
  }

  // On the same origin `stay_on_origin` changes nothing: the 307 is followed and the body arrives
  // with it.
  HttpRequest same_origin{"POST", redirect(url("/test/echo"), 307), {}, "kept"};
  same_origin.stay_on_origin = true;
  auto followed = launcher_client.send(same_origin);
  ASSERT_TRUE(followed.ok()) << followed.error();
  EXPECT_EQ(nlohmann::json::parse(followed->body)["body"], "kept");
}

TEST_F(HttpClientTest, AnAnswerOverTheCapIsABodyErrorSayingSo) {
  test_site::Fault endless;
  // 1 MiB over the cap and sent without a length, so this answer passes the check at the head and
  // is stopped while its chunks are added up. The other address announces one byte too many and is
  // refused at the head.
  endless.oversized = kMaxAnswerBytes + 1024 * 1024;
  site.set_fault("/test/echo", endless);
  const struct {
    std::string address;  // announced length, and streamed without one
  } cases[] = {{url("/test/bytes?bytes=" + std::to_string(kMaxAnswerBytes + 1))},
               {url("/test/echo")}};
  for (const auto& c : cases) {
    auto sent = default_client.send({"GET", c.address, {}, ""});
    ASSERT_TRUE(sent.ok()) << sent.error();
    // Unlike a body cut short, one over the cap is dropped entirely, even where up to 4 MiB had
    // already come in.
    EXPECT_TRUE(sent->body.empty());
    EXPECT_EQ(sent->body_error, "error reading response body for url (" + c.address +
                                    "): the answer is larger than " +
                                    std::to_string(kMaxAnswerBytes) + " bytes");
  }
  // The cap itself is allowed: 4,194,304 bytes pass, one more does not.
  auto exact = default_client.send(
      {"GET", url("/test/bytes?bytes=" + std::to_string(kMaxAnswerBytes)), {}, ""});
  ASSERT_TRUE(exact.ok()) << exact.error();
  EXPECT_EQ(exact->body.size(), kMaxAnswerBytes);
  EXPECT_FALSE(exact->body_error.has_value());
}

// The launcher asks for no content coding and decodes none: a body in any coding but identity
// is refused, naming the coding (an excerpt of a long name); a body-less answer
// passes whatever it names.
TEST_F(HttpClientTest, ABodyInAContentCodingNeverAskedForIsRefusedNamingIt) {
  const std::string long_name(1000, 'x');
  // `refused` is the coding that the error must name, or nothing when the body passes. Codings are
  // looked for within one header and across several: "identity, br" is refused for br, and
  // "identity" followed by a second header "zstd" for zstd. Case does not matter, and gzip on an
  // answer of 0 bytes passes.
  const struct {
    std::vector<std::string> values;
    int bytes;
    std::optional<std::string> refused;
  } cases[] = {
      {{"gzip"}, 100, "gzip"},
      {{"identity"}, 100, std::nullopt},
      {{"IDENTITY"}, 100, std::nullopt},
      {{"identity, br"}, 100, "br"},
      {{"identity", "zstd"}, 100, "zstd"},
      {{long_name}, 100, excerpt(long_name)},
      {{"gzip"}, 0, std::nullopt},
  };
  for (const auto& c : cases) {
    test_site::Fault coded;
    // Every value becomes a header line of its own, which is how the case with two values differs
    // from the one with a comma.
    for (const auto& value : c.values) coded.headers.emplace_back("Content-Encoding", value);
    site.set_fault("/test/bytes", coded);
    const std::string address = url("/test/bytes?bytes=" + std::to_string(c.bytes));
    const std::string refusal = "error decoding response body for url (" + address +
                                "): the site sent the answer with Content-Encoding " +
                                c.refused.value_or("") + ", which the launcher did not ask for";
    auto sent = default_client.send({"GET", address, {}, ""});
    ASSERT_TRUE(sent.ok()) << sent.error();
    // send() still succeeds, because the head has arrived; the refusal is a body error, and the
    // body stays empty.
    EXPECT_EQ(sent->body_error, c.refused ? std::optional(refusal) : std::nullopt) << c.values[0];
    EXPECT_EQ(sent->body.size(), c.refused ? 0U : static_cast<std::size_t>(c.bytes));

    std::size_t chunks = 0;
    auto streamed = default_client.send_streaming(
        {"GET", address, {}, ""}, [](const HttpResponseHead&) -> Result<void> { return {}; },
        [&](std::string_view) -> Result<void> {
          ++chunks;
          return {};
        });
    // Streaming reports the same text, but as the failure of the call.
    EXPECT_EQ(streamed ? std::nullopt : std::optional(streamed.error()),
              c.refused ? std::optional(refusal) : std::nullopt);
    if (c.refused) {
      // The caller must not see even one coded byte, as it could not tell it from real content.
      EXPECT_EQ(chunks, 0U);
    }
  }
}

// The body of an answer that is not to be read is never waited for: it stalls forever here.
TEST_F(HttpClientTest, AnAnswerEndsAtItsHeadWhenItsBodyIsNotToBeRead) {
  using namespace std::chrono_literals;
  test_site::Fault stalled;
  // No byte of the body follows the head, so a client that waited for one would run into its stall
  // limit and report a body error.
  stalled.body_stall_after = 0;
  stalled.body_stall = 1h;
  const struct {
    BodyReading reading;
    // An answer of 500 ends at its head under `on_success`, while `never` ends even a 200 there.
    int status;
  } cases[] = {{BodyReading::on_success, 500}, {BodyReading::never, 200}};
  for (const auto& c : cases) {
    stalled.status = c.status;
    site.set_fault("/test/bytes", stalled);
    // The braces set only `reading`; `max_body` keeps its default.
    auto sent = default_client.send({"GET", url("/test/bytes?bytes=100"), {}, ""}, {c.reading});
    ASSERT_TRUE(sent.ok()) << sent.error();
    EXPECT_EQ(sent->head.status, c.status);
    EXPECT_EQ(sent->head.content_length, 100U);
    EXPECT_TRUE(sent->body.empty());
    // Stopping at the head was asked for, so it must not show up as an error.
    EXPECT_FALSE(sent->body_error.has_value());
  }
}

TEST_F(HttpClientTest, AHeaderWithALineBreakIsNeverSent) {
  // The first value would start a second header line, the next ends in a bare line feed, and the
  // third holds a NUL. That one needs its length of 3, or the string would end at "a".
  for (const std::string& value :
       {std::string("a=1\r\nX-Injected: yes"), std::string("a=1\n"), std::string("a\0b", 3)}) {
    auto sent = launcher_client.send({"GET", url("/test/echo"), {{"Cookie", value}}, ""});
    ASSERT_FALSE(sent.ok());
    EXPECT_EQ(sent.error(), "error building request for url (" + url("/test/echo") +
                                "): a request header holds a line break or a NUL byte");
  }
  // Checked after the loop, so it covers all three values: each was refused before anything
  // reached the site.
  EXPECT_TRUE(site.requests().empty());
}

TEST(StatusWithReason, NamesTheStandardPhrase) {
  // 299 counts as a success elsewhere but has no registered phrase, so the text must depend on the
  // exact code and not on its class.
  const struct {
    long status;
    const char* text;
  } cases[] = {
      {200, "200 OK"},
      {401, "401 Unauthorized"},
      {404, "404 Not Found"},
      {418, "418 I'm a teapot"},
      {500, "500 Internal Server Error"},
      {799, "799 <unknown status code>"},
      {299, "299 <unknown status code>"},
  };
  for (const auto& c : cases) EXPECT_EQ(status_with_reason(c.status), c.text);
}

}  // namespace
}  // namespace launcher
