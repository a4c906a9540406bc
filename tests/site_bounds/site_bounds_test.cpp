// Every answer the site sends is bounded: hostile answers through the commands that read them
// end with a message naming the limit or the fault, on short limits.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "auth/account_commands.hpp"
#include "game/client_identification.hpp"
#include "game/patch_download.hpp"
#include "game/patch_list.hpp"
#include "game/tests/scoped_env.hpp"
#include "lib/text_excerpt.hpp"
#include "raw_site.hpp"
#include "support/session_fixture.hpp"
#include "test_site.hpp"
#include "updater/update_check.hpp"

namespace launcher::testing {
namespace {

using namespace std::chrono_literals;
using test_site::Fault;

// The error of a command, or "<ok>".
using Command = std::function<std::string(LauncherState&)>;

// A success becomes the fixed text "<ok>" and its value is dropped, so commands with different
// result types can share one table and be compared as plain strings.
template <class T>
std::string outcome(const Result<T>& result) {
  return result ? "<ok>" : result.error();
}

// Each of these constants fixes a command's arguments and leaves only the state open, so a case
// can pair any command with any answer. The request goes to the base URL held by the state.
const Command kSession = [](LauncherState& state) { return outcome(auth_session(state)); };
const Command kLogin = [](LauncherState& state) { return outcome(login(state, "demo", "secret")); };
const Command kLogout = [](LauncherState& state) { return outcome(logout(state)); };
const Command kOneTimeKey = [](LauncherState& state) { return outcome(fetch_one_time_key(state)); };
const Command kClientManifest = [](LauncherState& state) {
  return outcome(fetch_launcher_client_manifest(state));
};
const Command kPatchList = [](LauncherState& state) {
  return outcome(fetch_launcher_patch_list(state, "main", 0));
};
// The update commands build a client of their own; this one has the same limits.
const Command kUpdateManifest = [](LauncherState& state) {
  // The address is built from the state's base URL at the time of the call, so the same command
  // works whichever port the test site got.
  return outcome(
      fetch_update_manifest(state.http_client, state.base_url + "/launcher/linux/version.json"));
};

// Downloads a list of the one file into the staging folder of `client_folder`.
Command download(const std::filesystem::path& client_folder, const LauncherPatchFile& file) {
  // Both arguments are captured by value: the cases build their LauncherPatchFile as a temporary
  // that is gone before the command runs.
  return [client_folder, file](LauncherState& state) {
    return outcome(download_patch_files_from_list(state, client_folder, {file}, 2, nullptr));
  };
}

// The values are given by position, so they must stay in the order of the struct's members. Both
// hashes are well-formed filler of 64 characters that match no content, so a download using this
// entry is meant to end before or at the size check.
LauncherPatchFile patch_file(std::string url, std::uint64_t compressed_size) {
  return {"file.zst", "data/file.spr",      "data\\file.spr", std::move(url),      "zstd",
          1,          std::string(64, 'a'), compressed_size,  std::string(64, 'b')};
}

// `data` goes in as raw JSON, neither quoted nor escaped. A caller that wants a string adds the
// quotes itself, and broken or deeply nested text reaches the parser exactly as given.
std::string envelope_around(const std::string& data) {
  return R"({"status":200,"message":"OK","data":)" + data + "}";
}

// The space is reserved once, since the cases ask for millions of items; a count of 0 gives an
// empty text.
std::string repeated(std::string_view item, std::size_t count) {
  std::string text;
  text.reserve(item.size() * count);
  for (std::size_t i = 0; i < count; ++i) text += item;
  return text;
}

Fault answer(std::string body) {
  Fault fault;
  fault.status = 200;
  fault.body = std::move(body);
  return fault;
}

// A patch list of one file whose `field` holds `length` bytes.
Fault list_with(const std::string& field, std::size_t length) {
  // The entry starts out valid and one field is overwritten, so only that field's length can make
  // the list fail. `field` must be a JSON key the entry already has, because another name would
  // add a member and leave the tested one short.
  auto file = to_json_value(patch_file("https://cdn.example.org/f.zst", 1));
  file[field] = std::string(length, 'p');
  return answer(
      envelope_around(R"({"serverSlug":"main","currentVersion":1,"targetVersion":2,"files":[)" +
                      file.dump() + "]}"));
}

// A refusal whose envelope carries `message`.
Fault refused(int status, const std::string& message) {
  // The status is sent both as the HTTP status and inside the envelope. The message is not
  // escaped, so it must hold no quote, backslash or control character. There is no `data` member,
  // so with status 200 this is a successful answer that lacks its data.
  Fault fault;
  fault.status = status;
  fault.body = R"({"status":)" + std::to_string(status) + R"(,"message":")" + message + R"("})";
  return fault;
}

// The two numbers choose which limit ends the transfer. One byte every 1500 ms is about 0.67 bytes
// per second, under the floor of 1. 64 bytes every 100 ms is 640 per second, well over the floor,
// but a body of 1,000,000 bytes would then take about 26 minutes, so the limit on the whole answer
// ends it.
Fault dripped(std::string body, std::chrono::milliseconds every, std::size_t bytes) {
  Fault fault = answer(std::move(body));
  fault.drip = every;
  fault.drip_bytes = bytes;
  return fault;
}

// Each test gets its own two sites, folders and session fixture. A test sets a fault on a path of
// `site_`, builds a state that points there and runs a command on it; `other_` stands by as the
// target of redirects and keeps the requests it receives.
class SiteBounds : public ::testing::Test {
 protected:
  // A fatal failure here makes GoogleTest skip the test body, so no case runs against a site that
  // did not start.
  void SetUp() override {
    ASSERT_TRUE(site_.start());
    ASSERT_TRUE(other_.start());
  }

  // Short limits, the whole answer's well apart from the others so that a busy machine cannot
  // make one case end on another limit.
  std::shared_ptr<LauncherState> state(const std::string& base_url,
                                       const TransferLimits& limits = {30s, 2s, 2s, 6s}) {
    // Of the limits, the last is the time for the whole answer, which the table of hostile answers
    // varies per case. The state starts with a session cookie, held only in its own store.
    return session_.state(base_url, std::nullopt, {{"session", "s1"}}, std::nullopt, limits);
  }

  // Members are built in the order of declaration, and the environment values and both sites use
  // the path of `data_`, so it must stay first.
  TempFolder data_;
  TempFolder client_;
  ScopedEnv tmpdir_{"TMPDIR", data_.path().string()};
  ScopedEnv cache_home_{"XDG_CACHE_HOME", (data_.path() / "cache").string()};
  test_site::TestSite site_{data_.path()};
  test_site::TestSite other_{data_.path()};  // another origin: another port
  SessionFixture session_;
};

// Each case runs one command against one hostile answer and checks three things: the error starts
// with the command's own text, names the cause after it, and stays short however much the site
// sent.
TEST_F(SiteBounds, HostileAnswersEndWithTheirCause) {
  // The text has no blank line, so the head never ends. At one byte every 500 ms it still brings 2
  // bytes per second, above the floor of 1, which leaves the time limit on the head to end the
  // request.
  test_site::RawSite header_drip("HTTP/1.1 200 OK\r\nX-Slow: ", 500ms);
  // The line is 10,485,760 bytes against a limit of 102,400. The head is otherwise complete and a
  // body follows without delay, so only the length of the line can be the cause.
  test_site::RawSite long_line(
      "HTTP/1.1 200 OK\r\nX-Long: " + std::string(10 * 1024 * 1024, 'a') + "\r\n\r\n{}", 0ms);
  ASSERT_TRUE(header_drip.start());
  ASSERT_TRUE(long_line.start());
  // 2^30 bytes is 16 times the 67,108,864 bytes that a patch list may have, so the size limit is
  // reached long before the body could end.
  Fault endless;
  endless.status = 200;
  endless.oversized = std::uint64_t{1} << 30;
  // A 307 asks the client to repeat the same method and body at the new address, so following it
  // would hand the sign-in data to the other origin. The same host on another port already counts
  // as another origin.
  Fault cross_origin;
  cross_origin.status = 307;
  cross_origin.location = other_.base_url() + "/api/auth/login";
  // A 301 is covered too, because clients commonly turn a POST into a GET when they follow it,
  // which is a different path from the 307.
  Fault moved = cross_origin;
  moved.status = 301;
  const std::string big_envelope = envelope_around('"' + std::string(1'000'000, 'x') + '"');
  // A file arriving at 2 bytes at once, then one byte every 1.1 s: under the floor of 2 bytes in
  // every 2 s from the first span that holds no 2 bytes, long before its 4 listed bytes are in.
  test_site::RawSite trickle("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\naa", 1100ms);
  ASSERT_TRUE(trickle.start());
  // The body has 3 bytes while its case lists 10, so the download fails on the size, and that
  // message quotes the content type of 50,005 bytes.
  Fault long_content_type = answer("abc");
  long_content_type.content_type = "text/" + std::string(50'000, 'x');
  // The name of the compression comes from the list and is quoted in the error, so a name of
  // 1,000,000 bytes must be shortened there as well.
  LauncherPatchFile long_compression = patch_file(site_.base_url() + "/test/bytes", 3);
  long_compression.compression = std::string(1'000'000, 'z');
  Fault far_redirect = cross_origin;
  far_redirect.location = other_.base_url() + "/" + std::string(50'000, 'a');
  // 4097 is the first length over the cap of 4096. The file key has a lower cap and therefore
  // spells out its own text.
  const std::string too_long = "invalid length 4097, expected a string of at most 4096 bytes at ";

  const struct {
    const char* name;
    std::string base_url;
    // Empty when no fault is to be set, as for the raw sites, which give their one answer whatever
    // the path.
    std::string path;  // of the fault on the test site
    Fault fault;
    // The command must ask for the path of the fault, otherwise the site would answer without it.
    Command command;
    std::string prefix;  // the command's own text
    // Empty where the prefix alone is checked. An empty text is found at any position up to the
    // end of the error, so that check then passes whenever the prefix matched.
    std::string reason;  // the cause, somewhere after it
    // Time for the whole answer; a case that must reach a size limit gets long enough for its
    // bytes to arrive on a busy machine under the sanitizers.
    std::chrono::seconds whole_answer = 6s;
  } cases[] = {
      {"body drip", site_.base_url(), "/api/auth/session",
       dripped(envelope_around("null"), 1500ms, 1), kSession,
       "Failed to parse auth session response: error reading response body",
       "timed out: the site sent less than 1 byte per second for 2 seconds"},
      {"endless dribble", site_.base_url(), "/api/auth/login", dripped(big_envelope, 100ms, 64),
       kLogin, "Failed to parse login response: error reading response body",
       "timed out: the answer was not complete within 6 seconds"},
      {"update manifest dribble", site_.base_url(), "/launcher/linux/version.json",
       dripped(big_envelope, 100ms, 64), kUpdateManifest,
       "Failed to parse update manifest: error reading response body",
       "timed out: the answer was not complete within 6 seconds"},
      {"header drip",
       header_drip.base_url(),
       "",
       {},
       kOneTimeKey,
       "Failed to reach one-time-key endpoint: error sending request",
       "timed out: the answer's head was not complete within 2 seconds"},
      {"10 MiB header line",
       long_line.base_url(),
       "",
       {},
       kLogout,
       "Failed to reach logout endpoint: error sending request",
       "a header line of the answer is longer than 100 KiB"},
      {"endless body", site_.base_url(), "/api/launcher/patches", endless, kPatchList,
       "Failed to parse launcher patch list response: error reading response body",
       "the answer is larger than 67108864 bytes", 120s},
      {"deep JSON", site_.base_url(), "/api/launcher/clients",
       answer(envelope_around(repeated("[", 200) + repeated("]", 200))), kClientManifest,
       "Failed to parse launcher client manifest response: error decoding response body: ",
       "JSON nested deeper than 128 levels"},
      {"wide JSON", site_.base_url(), "/api/auth/one-time-key",
       answer(envelope_around("[" + repeated("{},", 1'300'000) + "{}]")), kOneTimeKey,
       "Failed to parse one-time-key response: error decoding response body", ""},
      {"too many values", site_.base_url(), "/api/launcher/patches",
       answer(envelope_around("[" + repeated("0,", 3'000'000) + "0]")), kPatchList,
       "Failed to parse launcher patch list response: error decoding response body: ",
       "JSON holds more than 2000000 values"},
      {"byte-order mark", site_.base_url(), "/api/auth/login",
       answer("\xEF\xBB\xBF" + envelope_around("null")), kLogin,
       "Failed to parse login response: error decoding response body: ",
       "byte-order mark before the JSON value"},
      {"NUL and garbage after the value", site_.base_url(), "/api/launcher/patches",
       answer(envelope_around("null") + std::string(1, '\0') + " not JSON {{{"), kPatchList,
       "Failed to parse launcher patch list response: error decoding response body: ",
       "NUL byte at offset"},
      {"sign-in sent to another origin", site_.base_url(), "/api/auth/login", cross_origin, kLogin,
       "Failed to reach login endpoint: error following redirect",
       "the site redirected to another origin (" + other_.base_url() + "/api/auth/login)"},
      {"sign-in moved to another origin", site_.base_url(), "/api/auth/login", moved, kLogin,
       "Failed to reach login endpoint: error following redirect",
       "the site redirected to another origin"},
      {"sign-out sent to another origin", site_.base_url(), "/api/auth/logout", cross_origin,
       kLogout, "Failed to reach logout endpoint: error following redirect",
       "the site redirected to another origin"},
      {"trickle below the floor",
       site_.base_url(),
       "",
       {},
       download(client_.path(), patch_file(trickle.base_url() + "/file.zst", 4)),
       "Failed while downloading patch file data\\file.spr: error reading response body",
       "timed out: the site sent less than 1 byte per second for 2 seconds"},
      {"unterminated 4 MB text", site_.base_url(), "/launcher/linux/version.json",
       answer(R"({"version":")" + std::string(4'000'000, 'a')), kUpdateManifest,
       "Failed to parse update manifest: [json.exception.parse_error.101]",
       "missing closing quote; last read: '\"aaa"},
      {"8 MiB of digits as the patch list", site_.base_url(), "/api/launcher/patches",
       answer(std::string(std::size_t{8} << 20, '9')), kPatchList,
       "Failed to parse launcher patch list response: error decoding response body: ",
       "number overflow parsing '999"},
      {"long text where a number belongs", site_.base_url(), "/api/auth/one-time-key",
       answer(R"({"status":")" + std::string(1'000'000, 's') + R"(","message":"m"})"), kOneTimeKey,
       "Failed to parse one-time-key response: error decoding response body: ",
       "invalid type: string \"sss"},
      {"redirect to a long address", site_.base_url(), "/api/auth/login", far_redirect, kLogin,
       "Failed to reach login endpoint: error following redirect",
       "the site redirected to another origin (" + other_.base_url() + "/aaa"},
      {"long content type", site_.base_url(), "/test/bytes", long_content_type,
       download(client_.path(), patch_file(site_.base_url() + "/test/bytes", 10)),
       "Patch file data\\file.spr compressed size mismatch: expected 10 bytes, got 3 bytes",
       "(content-type: text/xxx"},
      {"long compression name",
       site_.base_url(),
       "",
       {},
       download(client_.path(), long_compression),
       "Unsupported patch compression 'zzz",
       ""},
      {"4 MB original path", site_.base_url(), "/api/launcher/patches",
       list_with("originalPath", 4'000'000), kPatchList,
       "Failed to parse launcher patch list response: error decoding response body: ",
       "invalid length 4000000, expected a string of at most 4096 bytes at `originalPath`"},
      {"long file key", site_.base_url(), "/api/launcher/patches", list_with("fileKey", 4097),
       kPatchList, "Failed to parse launcher patch list response: ",
       "invalid length 4097, expected a string of at most 251 bytes at `fileKey`"},
      {"long target entry", site_.base_url(), "/api/launcher/patches",
       list_with("targetEntry", 4097), kPatchList,
       "Failed to parse launcher patch list response: ", too_long + "`targetEntry`"},
      {"long address", site_.base_url(), "/api/launcher/patches", list_with("url", 4097),
       kPatchList, "Failed to parse launcher patch list response: ", too_long + "`url`"},
  };
  // The cases run in turn against the same sites, so what one leaves behind must be removed before
  // the next.
  for (const auto& c : cases) {
    // Without this a fault from an earlier case would stay on its path.
    site_.clear_faults();
    if (!c.path.empty()) site_.set_fault(c.path, c.fault);
    // A new state for each case keeps cookies or other session changes made by one command, such
    // as a sign-out, away from the next.
    auto launcher_state = state(c.base_url, {30s, 2s, 2s, c.whole_answer});
    const std::string error = c.command(*launcher_state);
    // A failure prints only an excerpt, since an error that wrongly quotes the whole answer could
    // be megabytes long.
    EXPECT_TRUE(error.starts_with(c.prefix)) << c.name << ": " << excerpt(error);
    // The search begins behind the prefix, so words of the command's own text cannot pass for the
    // cause. An error shorter than the prefix gives npos and fails here too.
    EXPECT_NE(error.find(c.reason, c.prefix.size()), std::string::npos)
        << c.name << ": " << excerpt(error);
    // However long what the site sent, the message quotes only excerpts of it.
    EXPECT_LT(error.size(), 1024U) << c.name;
  }
  // Checked once after all cases: none of the redirects, 307 or 301, may have led to a single
  // request at the other origin, whatever the error text said.
  EXPECT_TRUE(other_.requests().empty());
}

// About 390 bytes per entry: 12,000 files make a list larger than the account answers' cap.
TEST_F(SiteBounds, APatchListOfTwelveThousandFilesIsRead) {
  // At about 390 bytes each, 12,000 entries come to roughly 4.7 million bytes.
  constexpr std::size_t kFiles = 12'000;
  std::string files;
  for (std::size_t i = 0; i < kFiles; ++i) {
    const std::string n = std::to_string(i);
    if (i > 0) files += ',';
    // In these raw strings `\\` is two characters, the JSON escape for one backslash. The check of
    // `target_entry` below uses an ordinary literal, where `\\` is already the single decoded
    // character.
    files += R"({"fileKey":"file-)" + n + R"(.zst","originalPath":"data\\sprite\\monster\\)" + n +
             R"(.spr","targetEntry":"data\\sprite\\monster\\)" + n +
             R"(.spr","url":"https://cdn.example.org/patches/main/2/file-)" + n +
             R"(.zst","compression":"zstd","size":123456,"sha256":")" + std::string(64, 'a') +
             R"(","compressedSize":65432,"compressedSha256":")" + std::string(64, 'b') + R"("})";
  }
  const std::string body = envelope_around(
      R"({"serverSlug":"main","currentVersion":1,"targetVersion":2,"files":[)" + files + "]}");
  // Guards the test itself: a body within the general cap would be read even if patch lists had no
  // larger cap of their own.
  ASSERT_GT(body.size(), kMaxAnswerBytes);
  site_.set_fault("/api/launcher/patches", answer(body));
  // The empty braces replace the fixture's short limits with the default ones, so a slow machine
  // does not run into the 6 seconds for the whole answer.
  auto list = fetch_launcher_patch_list(*state(site_.base_url(), {}), "main", 1);
  ASSERT_TRUE(list) << list.error();
  ASSERT_EQ(list->files.size(), kFiles);
  EXPECT_EQ(list->target_version, 2U);
  // The numbering starts at 0, so the last of 12,000 entries is 11999; finding it shows that the
  // list was read to its end and in order.
  EXPECT_EQ(list->files.back().target_entry, "data\\sprite\\monster\\11999.spr");
  EXPECT_EQ(list->files.back().compressed_size, 65432U);
}

// The envelope's message is the site's own word to the player, and the page looks for phrases in
// it: it goes on whole up to its cap. The other site texts in messages stay short excerpts.
TEST_F(SiteBounds, TheEnvelopesMessageGoesOnWholeUpToItsCap) {
  const std::string euro = "\xE2\x82\xAC";  // three bytes
  // The phrase takes 26 bytes, and 247 of filler before it make 273. It stands at the very end, so
  // any cut of the message would lose it.
  const std::string unknown = std::string(247, 'u') + " not known by launcher API";
  ASSERT_EQ(unknown.size(), 273U);
  const std::string at_cap(kSiteMessageBytes, 'm');
  // A cut never splits a character. With cap - 1 bytes of filler, only one of the euro sign's
  // three bytes would fit, so the whole sign is dropped; with cap - 3 it ends exactly at the cap
  // and stays. The ellipsis marks a cut and comes on top of the cap, so a message of exactly the
  // cap has none.
  const struct {
    const char* name;
    std::string path;  // of the fault on the test site
    Fault fault;
    Command command;
    std::string expected;
  } cases[] = {
      {"a phrase the page looks for at its end", "/api/launcher/patches", refused(404, unknown),
       kPatchList, unknown},
      {"exactly the cap", "/api/auth/login", refused(401, at_cap), kLogin, at_cap},
      {"a character across the cap", "/api/launcher/clients",
       refused(403, std::string(kSiteMessageBytes - 1, 'm') + euro + "tail"), kClientManifest,
       std::string(kSiteMessageBytes - 1, 'm') + "…"},
      {"a character ending at the cap", "/api/auth/one-time-key",
       refused(403, std::string(kSiteMessageBytes - 3, 'm') + euro + "tail"), kOneTimeKey,
       std::string(kSiteMessageBytes - 3, 'm') + euro + "…"},
      {"3 MB", "/api/auth/login", refused(500, std::string(3'000'000, 'm')), kLogin, at_cap + "…"},
      {"the session answer's message, quoted in a text of the launcher's own", "/api/auth/session",
       refused(200, std::string(3'000'000, 'm')), kSession,
       "Auth session response missing data: " + std::string(kExcerptBytes, 'm') + "…"},
  };
  for (const auto& c : cases) {
    site_.clear_faults();
    site_.set_fault(c.path, c.fault);
    // The whole text is compared, so a prefix added by the launcher would fail the case. The
    // temporary state lives until the end of the full expression, and so through the command's
    // run.
    EXPECT_EQ(c.command(*state(site_.base_url())), c.expected) << c.name;
  }
}

// The file key names the staged file, so it is no longer than a file name may be.
TEST_F(SiteBounds, AFileKeyIsNoLongerThanAFileName) {
  // The number in the error is the length received. The places after it run from the inside out:
  // the field, then `files`, then `data`.
  const std::string refused_at =
      "Failed to parse launcher patch list response: error decoding response body: invalid "
      "length ";
  // 251 and 252 are the two sides of the file key's cap. The 4096-byte cases show that the lower
  // cap belongs to the file key alone and that the other fields accept exactly their own maximum.
  const struct {
    const char* name;
    std::string field;
    std::size_t length;
    std::string expected;
  } cases[] = {
      {"file key of 251 bytes", "fileKey", 251, "<ok>"},
      {"file key of 252 bytes", "fileKey", 252,
       refused_at +
           "252, expected a string of at most 251 bytes at `fileKey` at `files` at `data`"},
      {"file key of 4096 bytes", "fileKey", 4096,
       refused_at +
           "4096, expected a string of at most 251 bytes at `fileKey` at `files` at `data`"},
      {"original path of 4096 bytes", "originalPath", 4096, "<ok>"},
      {"target entry of 4096 bytes", "targetEntry", 4096, "<ok>"},
  };
  for (const auto& c : cases) {
    site_.set_fault("/api/launcher/patches", list_with(c.field, c.length));
    // A fresh state is built for each case, and a list that is accepted comes back as "<ok>".
    EXPECT_EQ(kPatchList(*state(site_.base_url())), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace launcher::testing
