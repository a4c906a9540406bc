/*
 * Checks the session record's text form, its loading, its migration out of the older file and its
 * saving, against a credential store whose failures can be staged. The session tests prepare a
 * credential, an older file or a hand-filled store in a SessionFixture, run the operation, and
 * then inspect what is left in memory, in the credential and on disk. The load cases form a table
 * that runs through one parameterized body, and separate tests take up staged write, removal and
 * file failures. A failure has to be staged before the operation it should hit.
 */
#include "state/persisted_cookies.hpp"

#include <gtest/gtest.h>

#include "../../tests/support/session_fixture.hpp"

namespace launcher {
namespace {

using testing::SessionFixture;
using Cookies = std::map<std::string, std::string>;

TEST(PersistedCookiesFile, CompactFormHasCookiesFirstAndLoginNameAlways) {
  EXPECT_EQ(*compact_persisted_cookies_text({}), R"({"cookies":{},"login_name":null})");
  PersistedCookiesFile record{{{"b", "2"}, {"a", "1"}}, "J\"o\\e\x01 \xC3\xA9"};
  EXPECT_EQ(*compact_persisted_cookies_text(record),
            R"({"cookies":{"a":"1","b":"2"},"login_name":"J\"o\\e\u0001 )"
            "\xC3\xA9\"}");
}

TEST(PersistedCookiesFile, ReadingNamesTheRecordAndRejectsBadMembers) {
  // The login name is optional, so leaving it out is accepted; the cookie map is required, as the
  // first rejected text below shows.
  EXPECT_TRUE(read_json<PersistedCookiesFile>(R"({"cookies":{"a":"1"}})"));
  // The array form is read by position, in the field order of RecordSpec: the cookies first, then
  // the login name, with null for no name.
  EXPECT_TRUE(read_json<PersistedCookiesFile>(R"([{"a":"1"},null])"));
  // In turn: cookies missing, a value that is not a string, the same member twice, the same cookie
  // name twice, an array one element short, and empty text. Duplicates are refused rather than
  // letting one of the two win silently.
  for (const char* bad :
       {R"({"login_name":"x"})", R"({"cookies":{"a":1}})", R"({"cookies":{},"cookies":{}})",
        R"({"cookies":{"a":"1","a":"2"}})", R"([{}])", ""}) {
    EXPECT_FALSE(read_json<PersistedCookiesFile>(bad)) << bad;
  }
  // The record name matches RecordSpec's name and the 2 its number of fields, so renaming the
  // record or adding a field changes this text, and with it the load warning below that spells it
  // out.
  EXPECT_NE(read_json<PersistedCookiesFile>("[{}]").error().find(
                "struct PersistedCookiesFile with 2 elements"),
            std::string::npos);
}

// One start-up situation: the first three optionals are staged before the load, the rest must hold
// afterwards. An absent input means no credential, no read failure or no older file.
struct LoadCase {
  const char* name;
  std::optional<std::string> credential;  // stored secret text
  std::optional<std::string> read_failure;
  std::optional<std::string> legacy_file;
  Cookies cookies;                          // the store afterwards
  std::optional<std::string> login_name;    // the store afterwards
  std::optional<std::string> stored_after;  // the credential afterwards
  bool file_left;
  // "" for none; "{path}" stands for the older file's path, "{credential-reason}" and
  // "{file-reason}" for the JSON reader's text about the credential and the file.
  std::string warning;
};

// Spelled exactly as the compact writer puts it, since cases compare it byte for byte with the
// credential that a migration has written. An added blank or swapped members would break them.
const std::string kRecord = R"({"cookies":{"sid":"abc"},"login_name":"Ann"})";
// The raw literal keeps \r\n and \t as JSON escapes, which the reader turns into real control
// characters. So the first cookie is unfit by its value and the last by its name, which leaves
// only sid.
const std::string kUnsafeRecord =
    R"({"cookies":{"evil":"1\r\nX-Injected: yes","sid":"abc","t\tab":"2"},"login_name":"Ann"})";
// Two cookies of kUnsafeRecord are dropped, but the warning appears once and quotes neither their
// names nor their values.
const char* const kUnsafeWarning =
    "Ignored stored launcher cookies whose name or value holds a control character.";

class SessionLoad : public ::testing::TestWithParam<LoadCase> {};

TEST_P(SessionLoad, TakesCredentialOrMigratesTheOlderFile) {
  const LoadCase& c = GetParam();
  SessionFixture fixture;
  if (c.credential) fixture.keychain->put_text(testing::kSessionTarget, *c.credential);
  if (c.legacy_file) fixture.write_legacy_file(*c.legacy_file);
  fixture.keychain->fail_reads(c.read_failure);

  auto [store, warning] = PersistedCookies::load_from(fixture.empty_store());

  EXPECT_EQ(store.cookies, c.cookies);
  EXPECT_EQ(store.login_name, c.login_name);
  // Passing nullopt lifts the staged failure, so that the check of the credential sees what the
  // load left and not the error the load was given.
  fixture.keychain->fail_reads(std::nullopt);
  EXPECT_EQ(fixture.stored_record(), c.stored_after);
  EXPECT_EQ(fixture.legacy_file_exists(), c.file_left);
  // The expected text is completed at run time, because the path belongs to the fixture and the
  // reasons are the JSON reader's own wording.
  std::string expected = c.warning;
  // The replacement comes as a callable and is made only when its placeholder occurs. This matters
  // for the reasons: a case whose record parses has no error to ask for.
  auto substitute = [&](const std::string& placeholder, const auto& text) {
    if (auto at = expected.find(placeholder); at != std::string::npos) {
      expected.replace(at, placeholder.size(), text());
    }
  };
  // Gets the reader's message by parsing the staged text a second time, so the table does not
  // depend on the parser's wording.
  auto reason = [](const std::optional<std::string>& text) {
    return [text] { return read_json<PersistedCookiesFile>(text.value_or("")).error(); };
  };
  substitute("{path}", [&] { return fixture.legacy_path().string(); });
  substitute("{credential-reason}", reason(c.credential));
  substitute("{file-reason}", reason(c.legacy_file));
  EXPECT_EQ(warning.value_or(""), expected);
}

// A credential that loads ends the search, so the older file stays even when it holds another
// session; an unreadable one adds a warning and the file is still tried. If both fail, the
// messages are joined by one blank, credential first. A file record without cookies leaves no
// credential, yet its login name stays in memory. Unfit cookies remain in the credential's text
// when they came from there, while a migrated file is stored without them. Case names become part
// of the test names, so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, SessionLoad,
    ::testing::Values(
        LoadCase{"nothing_stored", {}, {}, {}, {}, {}, {}, false, ""},
        LoadCase{"credential_wins_and_file_untouched",
                 kRecord,
                 {},
                 R"({"cookies":{"old":"1"},"login_name":"Old"})",
                 {{"sid", "abc"}},
                 "Ann",
                 kRecord,
                 true,
                 ""},
        LoadCase{"credential_not_json",
                 "not json",
                 {},
                 {},
                 {},
                 {},
                 "not json",
                 false,
                 "Failed to parse launcher auth credentials from the OS keychain: "
                 "{credential-reason}"},
        LoadCase{"file_with_cookies_moves_into_credential",
                 {},
                 {},
                 "{\n  \"login_name\": \"Ann\",\n  \"cookies\": {\"sid\": \"abc\"}\n}",
                 {{"sid", "abc"}},
                 "Ann",
                 kRecord,
                 false,
                 ""},
        LoadCase{"file_with_login_name_only",
                 {},
                 {},
                 R"({"cookies":{},"login_name":"Ann"})",
                 {},
                 "Ann",
                 {},
                 false,
                 ""},
        LoadCase{"empty_file_record",
                 {},
                 {},
                 R"({"cookies":{},"login_name":null})",
                 {},
                 {},
                 {},
                 false,
                 ""},
        LoadCase{"file_not_json_stays",
                 {},
                 {},
                 "{oops",
                 {},
                 {},
                 {},
                 true,
                 "Failed to parse migrated launcher cookie file {path}: {file-reason}"},
        LoadCase{"credential_unreadable_and_file_unparsable",
                 {},
                 "keyring is locked",
                 "[]",
                 {},
                 {},
                 {},
                 true,
                 "Failed to load launcher auth credentials from the OS keychain: keyring is "
                 "locked Failed to parse migrated launcher cookie file {path}: invalid length "
                 "0, expected struct PersistedCookiesFile with 2 elements"},
        LoadCase{"credential_unreadable_file_migrated",
                 {},
                 "keyring is locked",
                 kRecord,
                 {{"sid", "abc"}},
                 "Ann",
                 kRecord,
                 false,
                 "Failed to load launcher auth credentials from the OS keychain: keyring is "
                 "locked"},
        // Cookies that could add a header of their own never enter the store.
        LoadCase{"credential_cookie_with_line_break_refused",
                 kUnsafeRecord,
                 {},
                 {},
                 {{"sid", "abc"}},
                 "Ann",
                 kUnsafeRecord,
                 false,
                 kUnsafeWarning},
        LoadCase{"file_cookie_with_control_byte_refused_and_not_migrated",
                 {},
                 {},
                 kUnsafeRecord,
                 {{"sid", "abc"}},
                 "Ann",
                 kRecord,
                 false,
                 kUnsafeWarning},
        LoadCase{"unreadable_credential_and_unsafe_file_cookie_join_warnings",
                 {},
                 "keyring is locked",
                 kUnsafeRecord,
                 {{"sid", "abc"}},
                 "Ann",
                 kRecord,
                 false,
                 std::string("Failed to load launcher auth credentials from the OS keychain: "
                             "keyring is locked ") +
                     kUnsafeWarning}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SessionLoadFailures, OddBlobAndUnopenableEntryAreWarningsAndMigrationStillRuns) {
  SessionFixture fixture;
  // Three bytes cannot be split into two-byte units, so the blob is refused before its text is
  // parsed. With no older file to migrate, this stays the only warning.
  fixture.keychain->put_blob(testing::kSessionTarget, {0x7B, 0x00, 0x7D});
  auto [store, warning] = PersistedCookies::load_from(fixture.empty_store());
  EXPECT_EQ(warning,
            "Failed to load launcher auth credentials from the OS keychain: stored "
            "secret has an odd number of bytes");

  // The migration's save opens the same entry and fails the same way: two warnings, one blank.
  SessionFixture unopenable;
  unopenable.write_legacy_file(kRecord);
  PersistedCookies bad = unopenable.empty_store();
  // An account name of 600 characters is refused when the entry is opened, so neither the read nor
  // the migration's save gets as far as the stored data.
  bad.keyring_account = std::string(600, 'a');
  auto opened = bad.keyring_entry();
  ASSERT_FALSE(opened);
  EXPECT_TRUE(opened.error().starts_with("Failed to initialize launcher keychain entry: "));
  auto [migrated, joined] = PersistedCookies::load_from(bad);
  EXPECT_EQ(joined, opened.error() + " " + opened.error());
  // The file's record parses, but it is taken only once it has been saved. The failed save
  // therefore leaves the loaded store empty and the file as the sole copy.
  EXPECT_TRUE(migrated.cookies.empty());
  EXPECT_TRUE(unopenable.legacy_file_exists());
}

TEST(SessionMigration, FailedSaveLeavesTheFileAndIsAnsweredUnchanged) {
  SessionFixture fixture;
  fixture.write_legacy_file(kRecord);
  // The file may be removed only after its record is stored. With writes failing, the migration
  // has to stop before the removal, or the session would be lost from both places.
  fixture.keychain->fail_writes("no space in keyring");
  auto migrated = fixture.empty_store().migrate_file_cookies();
  ASSERT_FALSE(migrated);
  EXPECT_EQ(migrated.error(),
            "Failed to store launcher auth credentials in the OS keychain: no space in keyring");
  EXPECT_TRUE(fixture.legacy_file_exists());
}

// A directory at the path counts as existing but cannot be read as a file, so the migration
// answers with an error and not with the empty result that stands for no file.
TEST(SessionMigration, UnreadableFileIsAReadFailureAndStays) {
  SessionFixture fixture;
  std::filesystem::create_directories(fixture.legacy_path());  // a folder where the file goes
  auto migrated = fixture.empty_store().migrate_file_cookies();
  ASSERT_FALSE(migrated);
  EXPECT_EQ(migrated.error(), "Failed to read migrated launcher cookie file " +
                                  fixture.legacy_path().string() + ": Is a directory");
  EXPECT_TRUE(fixture.legacy_file_exists());
}

// Bytes that are not UTF-8 never reach the parser, whose error text would quote them, nor the
// store: the file is unreadable text, and its warning is plain UTF-8.
TEST(SessionMigration, FileThatIsNotUtf8IsAReadFailureAndStays) {
  // Three ways to be ill-formed: 0xFF inside a JSON string, 0xFF alone, and 0xC3, which opens a
  // two-byte sequence, followed by a quote instead of a continuation byte. The bytes stand in
  // literals of their own because a raw literal does not turn \xFF into a byte.
  for (const std::string& text :
       {std::string(R"({"cookies":{"sid":")") + "\xFF" + R"("}})", std::string("\xFF"),
        std::string(R"({"cookies":{}, "x":")") + "\xC3" + R"("})"}) {
    SessionFixture fixture;
    fixture.write_legacy_file(text);
    auto [store, warning] = PersistedCookies::load_from(fixture.empty_store());
    EXPECT_EQ(warning, "Failed to read migrated launcher cookie file " +
                           fixture.legacy_path().string() + ": text is not valid UTF-8");
    EXPECT_TRUE(store.cookies.empty());
    EXPECT_TRUE(fixture.legacy_file_exists());
    EXPECT_FALSE(fixture.stored_record());
  }
}

TEST(SessionSave, WritesTheCompactRecordWhenCookiesExist) {
  SessionFixture fixture;
  PersistedCookies store = fixture.empty_store();
  store.cookies = {{"b", "2"}, {"a", "1"}};
  ASSERT_TRUE(store.save());
  EXPECT_EQ(fixture.stored_record(), R"({"cookies":{"a":"1","b":"2"},"login_name":null})");
}

TEST(SessionSave, EmptyCookieMapRemovesCredentialAndOlderFileButNotTheLoginName) {
  SessionFixture fixture;
  fixture.keychain->put_text(testing::kSessionTarget, kRecord);
  fixture.write_legacy_file(kRecord);
  PersistedCookies store = fixture.empty_store();
  // The login name is set to show that it does not count as something to keep: the cookie map
  // alone decides between writing and removing.
  store.login_name = "Ann";
  ASSERT_TRUE(store.save());
  EXPECT_TRUE(fixture.keychain->empty());
  EXPECT_FALSE(fixture.legacy_file_exists());
  // Nothing to remove is no error either.
  EXPECT_TRUE(store.save());
}

TEST(SessionSave, FailedRemovalLeavesTheOlderFileAlone) {
  SessionFixture fixture;
  fixture.write_legacy_file(kRecord);
  fixture.keychain->fail_removes("access denied");
  // A store without cookies takes the removing branch. The credential goes first there, and a
  // failure ends the save before the file is touched.
  auto saved = fixture.empty_store().save();
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(),
            "Failed to remove launcher auth credentials from the OS keychain: access denied");
  EXPECT_TRUE(fixture.legacy_file_exists());
}

TEST(SessionSave, RecordTooLongForACredentialIsRefusedWithTheStoresComplaint) {
  SessionFixture fixture;
  PersistedCookies store = fixture.empty_store();
  // With 1300 characters of value the whole record is 1340 characters long: 12 up to the inner
  // brace, 6 for the quoted name and colon, 1302 for the quoted value and 20 for the rest.
  store.cookies = {{"big", std::string(1300, 'x')}};
  auto saved = store.save();
  ASSERT_FALSE(saved);
  EXPECT_TRUE(saved.error().starts_with(
      "Failed to store launcher auth credentials in the OS keychain: secret of "))
      << saved.error();
  // No write is counted, so the length is checked up front and nothing is stored in part.
  EXPECT_EQ(fixture.keychain->writes(), 0);
}

TEST(SessionSave, UnwritableLoginNameIsASerializeFailure) {
  SessionFixture fixture;
  PersistedCookies store = fixture.empty_store();
  // The cookie is needed to reach serialization at all: with an empty map the save would take the
  // removing branch, where the login name is never written out.
  store.cookies = {{"a", "1"}};
  store.login_name = "\xFF";
  auto saved = store.save();
  ASSERT_FALSE(saved);
  EXPECT_TRUE(saved.error().starts_with("Failed to serialize launcher cookies: ")) << saved.error();
}

}  // namespace
}  // namespace launcher
