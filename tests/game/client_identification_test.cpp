// Identification of the installed client against the test site's client list.
#include "game/client_identification.hpp"

#include "game_site_fixture.hpp"

namespace launcher::testing {
namespace {

// These bytes are written as RErudu.exe. Identification compares digests, so another text is
// enough to play another build.
constexpr std::string_view kExecutable = "RErudu build 7 for the tests";

std::string upper(std::string text) {
  // std::toupper is undefined for negative values, which a plain char may hold, hence the cast to
  // unsigned char.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Label and slug are derived from the key, so version "a" carries "Label a" and "slug-a" and a
// test can tell from the result which list entry was picked.
LauncherClientVersion version(std::string key, std::vector<std::string> accepted) {
  return {key, "Label " + key, "slug-" + key, false, std::move(accepted)};
}

class ClientIdentification : public GameSiteTest {
 protected:
  std::string exe_path() const { return (client_.path() / "RErudu.exe").string(); }
};

// An empty message_tail marks a row that must succeed. In a failure row identified_key is not
// looked at.
struct IdentifyCase {
  const char* name;
  std::vector<LauncherClientVersion> clients;  // "$" in an accepted digest stands for ours
  std::string selected_key;
  std::string identified_key;
  std::string message_tail;  // when a failure is expected: its text after "Client executable {exe}"
};

TEST_F(ClientIdentification, PrefersTheSelectedVersionOnlyWhenItAcceptsTheExecutable) {
  const std::string digest = sha256_bytes_hex(kExecutable);
  const std::string other = sha256_bytes_hex("another build");
  // The selected version wins if it accepts the digest; otherwise the first accepting one in list
  // order does, so "zzz" with two candidates gives "a". Accepted digests match regardless of case
  // and surrounding blanks, but a "0x" prefix makes them a different text. When nothing matches,
  // the wording depends on whether the selected key is empty, not on whether the list contains it.
  const IdentifyCase cases[] = {
      {"selected rejects, a later one accepts",
       {version("a", {other}), version("b", {other}), version("c", {digest})},
       "a",
       "c",
       ""},
      {"two accept, selected names neither",
       {version("a", {digest}), version("b", {digest})},
       "zzz",
       "a",
       ""},
      {"two accept, selected names the second",
       {version("a", {digest}), version("b", {digest})},
       "b",
       "b",
       ""},
      {"selected has no accepted digests",
       {version("a", {}), version("b", {digest})},
       "a",
       "b",
       ""},
      {"accepted digest in upper case with blanks and line breaks",
       {version("a", {other, " \t" + upper(digest) + "\r\n"})},
       "",
       "a",
       ""},
      {"empty selected key prefers the version keyed by the empty text",
       {version("a", {digest}), version("", {digest})},
       "",
       "",
       ""},
      {"selected key compared with case",
       {version("A", {digest}), version("a", {digest})},
       "a",
       "a",
       ""},
      {"no match, selected key names a version",
       {version("a", {other})},
       "a",
       "",
       " does not match the selected version or any supported client version."},
      {"no match, selected key names nothing",
       {version("a", {"0x" + digest})},
       "zzz",
       "",
       " does not match the selected version or any supported client version."},
      {"no match, empty selected key",
       {version("a", {other})},
       "",
       "",
       " does not match any supported client version."},
      {"empty client list", {}, "", "", " does not match any supported client version."},
  };
  write_executable(kExecutable);
  start_site();
  for (const IdentifyCase& c : cases) {
    // The list changes while the site is running, so resolve_client_version has to fetch it again
    // for each row. A list kept from the row before would give the wrong version.
    publish_clients(c.clients);
    auto identified = resolve_client_version(state(), client_.path(), c.selected_key);
    if (c.message_tail.empty()) {
      ASSERT_TRUE(identified.ok()) << c.name << ": " << identified.error();
      EXPECT_EQ(identified->key, c.identified_key) << c.name;
      // The slug shows that the whole list entry came back, not just a matching key.
      EXPECT_EQ(identified->slug, "slug-" + c.identified_key) << c.name;
    } else {
      ASSERT_FALSE(identified.ok()) << c.name;
      EXPECT_EQ(identified.error(), "Client executable " + exe_path() + c.message_tail) << c.name;
    }
  }
}

TEST_F(ClientIdentification, FetchesTheListBeforeReadingTheExecutable) {
  // No executable and no site: the site failure is what the player learns.
  auto unreachable = make_state("http://127.0.0.1:1");
  // Both steps would fail here, so the error text reveals which one ran first.
  auto identified = resolve_client_version(*unreachable, client_.path(), "a");
  ASSERT_FALSE(identified.ok());
  EXPECT_TRUE(identified.error().starts_with("Failed to load launcher client manifest: "))
      << identified.error();

  // With the site up, the missing executable is reported.
  publish_clients({version("a", {sha256_bytes_hex(kExecutable)})});
  start_site();
  identified = resolve_client_version(state(), client_.path(), "a");
  ASSERT_FALSE(identified.ok());
  EXPECT_TRUE(
      identified.error().starts_with("Failed to open client executable " + exe_path() + ": "))
      << identified.error();
}

TEST_F(ClientIdentification, ReportsUnreadableAnswersWithTheParseTextWhateverTheStatus) {
  write_executable(kExecutable);
  // The entry is valid JSON but has four of the five fields that version() fills. The absent one
  // must be a parse failure and not quietly take a default.
  write_new_file(data_.path() / "clients.json",
                 R"({"clients":[{"key":"a","label":"A","slug":"s","reruduSha256":[]}]})");
  start_site();
  const std::string parse = "Failed to parse launcher client manifest response: ";

  auto without_default = resolve_client_version(state(), client_.path(), "a");
  ASSERT_FALSE(without_default.ok());
  EXPECT_TRUE(without_default.error().starts_with(parse)) << without_default.error();

  // A body that is not JSON gives the parse error even with status 500; the status does not
  // replace it.
  site_->set_fault("/api/launcher/clients", answer_with(500, "<html>down</html>", "text/html"));
  auto html = resolve_client_version(state(), client_.path(), "a");
  ASSERT_FALSE(html.ok());
  EXPECT_TRUE(html.error().starts_with(parse)) << html.error();

  // A refusal that does parse is passed on as the site worded it, without the parse prefix.
  site_->set_fault("/api/launcher/clients",
                   answer_with(403, R"({"status":403,"message":"Launcher too old."})"));
  auto refused = resolve_client_version(state(), client_.path(), "a");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Launcher too old.");

  // Success without data has a message of its own, since the answer parsed well and there is no
  // site message to show.
  site_->set_fault("/api/launcher/clients",
                   answer_with(200, R"({"status":200,"message":"","data":null})"));
  auto missing = resolve_client_version(state(), client_.path(), "a");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "Launcher client manifest response is missing data.");
}

TEST_F(ClientIdentification, VerifyingAgainCatchesAnExecutableReplacedAfterIdentification) {
  const std::string digest = write_executable(kExecutable);
  const LauncherClientVersion identified = version("a", {digest});
  EXPECT_TRUE(verify_selected_client_rerudu(client_.path(), identified).ok());

  // The version identified earlier stays the same while the file changes beneath it, so the second
  // call can fail only if it hashes the executable again.
  write_executable("a build nobody accepts");
  auto changed = verify_selected_client_rerudu(client_.path(), identified);
  ASSERT_FALSE(changed.ok());
  EXPECT_EQ(changed.error(),
            "Client executable " + exe_path() + " does not match the selected version Label a.");

  // A version without accepted digests gets its own message, because no executable could ever
  // match it. The digest passed in is a valid one, which shows that the empty list decides.
  auto unconfigured = ensure_client_hash_matches(version("b", {}), digest, exe_path());
  ASSERT_FALSE(unconfigured.ok());
  EXPECT_EQ(unconfigured.error(),
            "Client version Label b does not have any accepted RErudu.exe SHA-256 hashes "
            "configured.");
}

TEST(MatchingLauncherClients, KeepsEveryAcceptingVersionInListOrder) {
  const std::string digest = sha256_bytes_hex("x");
  // "c" matches through its second digest, and in upper case, so the search must go through the
  // whole list of a version and ignore case. "b" drops out without disturbing the order of the
  // others.
  const std::vector<LauncherClientVersion> clients = {
      version("a", {digest}), version("b", {"nope"}), version("c", {"nope", upper(digest)})};
  auto matching = matching_launcher_clients(clients, digest);
  ASSERT_EQ(matching.size(), 2u);
  EXPECT_EQ(matching[0].key, "a");
  EXPECT_EQ(matching[1].key, "c");
}

}  // namespace
}  // namespace launcher::testing
