/*
 * Drives the dispatcher with two command tables, the launcher's own and one of small test bodies,
 * and checks answers, rejections, concurrency and the folder chooser's life. The fixture's helper
 * turns a call into a future: a synchronous answer is checked with a zero wait, an asynchronous
 * one is awaited for up to 60 seconds. Test bodies and tests meet on a global board guarded by its
 * mutex, which the fixture resets before each test.
 */
#include "lib/dispatcher.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#include "../../tests/support/recording_app.hpp"
#include "../../tests/support/test_state.hpp"
#include "lib/command_table.hpp"
#include "lib/setup_hook.hpp"
#include "state/session_store.hpp"

namespace launcher {
namespace {

using namespace std::chrono_literals;
using Answer = CommandAnswer;

// Shared by the test-only command bodies below; reset by the fixture.
struct Board {
  // Guards the fields below, which bodies on worker threads and the test thread both touch.
  std::mutex mutex;
  std::condition_variable changed;
  // Counts bodies that have started and is not lowered when one ends, so a partner that has
  // already left still counts.
  int running = 0;
  bool released = false;
  std::vector<std::string> seen;  // what bodies received
};
Board board;

// Returns the same text it records, so a test can compare what reached the body with what came
// back.
Result<std::string> echo_patches(const CommandContext&, std::string folder, std::string key) {
  std::lock_guard lock(board.mutex);
  board.seen.push_back(folder + "|" + key);
  return folder + "|" + key;
}

// The unnamed parameters still take part in extraction: a missing key among them rejects the call
// before this body runs.
Result<void> launch(const CommandContext&, std::string account, std::string, std::string,
                    std::string, std::optional<std::string> wine_prefix) {
  std::lock_guard lock(board.mutex);
  // The marker keeps an absent prefix apart from an empty text.
  board.seen.push_back(account + "|" + wine_prefix.value_or("<absent>"));
  return {};
}

// Answers only once a second call is running at the same time.
Result<bool> meet_partner(const CommandContext&) {
  std::unique_lock lock(board.mutex);
  ++board.running;
  // Wakes a partner that is already waiting; the second body to arrive finds the count at 2 and
  // does not wait at all.
  board.changed.notify_all();
  // Waiting gives up the mutex, which lets the partner in to raise the count. If calls ran one
  // after another, the first would time out here and fail.
  if (!board.changed.wait_for(lock, 60s, [] { return board.running >= 2; })) {
    return fail("the other call never ran alongside");
  }
  return true;
}

// Keeps its call running until the test sets the flag. It announces itself through the count
// first, so that a test can wait until the body has really started.
Result<void> wait_for_release(const CommandContext&) {
  std::unique_lock lock(board.mutex);
  ++board.running;
  board.changed.notify_all();
  // The limit bounds how long a worker stays blocked when a test ends early and never sets the
  // flag.
  if (!board.changed.wait_for(lock, 60s, [] { return board.released; })) {
    return fail("never released");
  }
  return {};
}

// Locks and lets go at once. After another holder has thrown, the fault test expects the lock
// itself to raise an error.
Result<void> take_cookies(const CommandContext& context) {
  (void)context.state().cookies.lock();
  return {};
}

Result<void> fail_holding_cookies(const CommandContext& context) {
  // Still in scope when the exception unwinds, which is what the poisoning case depends on.
  auto cookies = context.state().cookies.lock();
  throw std::runtime_error("holder failed");
}

// CallReply handles bad_alloc in a branch of its own, with a fixed reason and nothing logged.
Result<void> run_out_of_memory(const CommandContext&) { throw std::bad_alloc(); }

// The reply the body below keeps, until the test answers or drops it.
std::optional<Reply<bool>> kept_reply;

// Returns without answering. Once dispatch has returned, the kept reply is the only thing holding
// the call open.
void answer_later(const CommandContext&, Reply<bool> reply) { kept_reply = std::move(reply); }

Result<nlohmann::json> read_state(const CommandContext& context) {
  // Read through the context, so the answer also shows that the registered state reached the body;
  // a slot without an error is written as null.
  auto error = current_launcher_error(context.state());
  return nlohmann::json{{"baseUrl", context.state().base_url},
                        {"error", error ? nlohmann::json(*error) : nlohmann::json()}};
}

// Two rows borrow the names and keys of real launcher commands, while their bodies only record
// what they receive. A test below looks up rows 0 to 2 by position, so a new row belongs at the
// end.
constexpr CommandEntry kTestCommands[] = {
    command<&echo_patches>("check_game_patches", CommandKind::async,
                           {"clientFolder", "clientVersionKey"}),
    command<&launch>(
        "launch_game", CommandKind::async,
        {"accountName", "oneTimeKey", "clientFolder", "clientVersionKey", "winePrefix"}),
    command<&meet_partner>("meet_partner", CommandKind::async),
    command<&wait_for_release>("wait_for_release", CommandKind::async),
    command<&take_cookies>("take_cookies", CommandKind::async),
    command<&fail_holding_cookies>("fail_holding_cookies", CommandKind::async),
    command<&run_out_of_memory>("run_out_of_memory", CommandKind::async),
    command<&read_state>("read_state", CommandKind::sync),
    command<&answer_later>("answer_later", CommandKind::sync),
};

TEST(CommandTable, KeysOfOptionalTextParametersAreMarkedOptional) {
  // Row 1 has five parameters and only the fifth is an optional text, so slot 4 is true and the
  // three unused slots stay false.
  EXPECT_EQ(kTestCommands[1].optional,
            (std::array<bool, 8>{false, false, false, false, true, false, false, false}));
  EXPECT_EQ(kTestCommands[0].optional, (std::array<bool, 8>{}));
  EXPECT_EQ(kTestCommands[2].optional, (std::array<bool, 8>{}));
}

// Answers closing and dragging alike, with whatever outcome the test has set.
class FakeWindow : public WindowHandle {
 public:
  Result<void> close() override { return outcome; }
  Result<void> start_drag() override { return outcome; }
  Result<void> outcome;
};

// A chooser the test answers by hand.
class FakePicker : public FolderPicker {
 public:
  using FolderPicker::chosen;
  int shown = 0;
  int closed = 0;
  bool fault = false;

 protected:
  void show_chooser() override {
    // The exchange clears the flag as it reads it, so one showing fails and the next can succeed.
    // Throwing before the increment keeps a failed showing out of the count.
    if (std::exchange(fault, false)) throw std::runtime_error("chooser broke");
    ++shown;
  }
  void close_chooser() override { ++closed; }
};

class DispatcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The board is global and outlives each fixture, so what an earlier test left must go before a
    // call is made.
    std::lock_guard lock(board.mutex);
    board.running = 0;
    board.released = false;
    board.seen.clear();
  }

  // Dispatches and hands back the answer. An unanswered call ends as a broken promise once
  // its invocation is gone.
  std::future<Answer> call(Dispatcher& dispatcher, std::string name,
                           nlohmann::json arguments = nlohmann::json::object(),
                           WindowHandle* window = nullptr, bool* known = nullptr) {
    // Shared because std::function needs a copyable callable and a promise cannot be copied.
    auto promise = std::make_shared<std::promise<Answer>>();
    auto answer = promise->get_future();
    // When dispatch refuses the name, the callback dies with the invocation and the local share
    // goes when this helper returns; that breaks the promise and makes the future ready with an
    // error.
    bool handled =
        dispatcher.dispatch({std::move(name), std::move(arguments), window,
                             [promise](Answer result) { promise->set_value(std::move(result)); }});
    if (known != nullptr) *known = handled;
    return answer;
  }

  static Answer await(std::future<Answer>& answer) {
    // A timeout becomes a failed answer, so a call that is never answered fails the test's check
    // instead of blocking in get.
    if (answer.wait_for(60s) != std::future_status::ready) return fail("no answer in time");
    return answer.get();
  }

  // Members are destroyed in reverse order, so the dispatchers below go before the executor,
  // picker and application they refer to.
  testing::RecordingApp app;
  FakePicker picker;
  Executor executor{2};
  Dispatcher launcher{launcher_commands(), executor, app, &picker};
  Dispatcher tests{kTestCommands, executor, app, &picker};
};

TEST_F(DispatcherTest, NamesMatchExactlyOrAreNotHandled) {
  for (const char* name :
       {"Login", "logon", "LAUNCHER_PLATFORM", "launcher_platform ", "", "launcher-platform"}) {
    // Starts as true, so the check passes only if dispatch really reported false.
    bool known = true;
    auto answer = call(launcher, name, {}, nullptr, &known);
    EXPECT_FALSE(known) << name;
    EXPECT_EQ(answer.wait_for(0s), std::future_status::ready) << name;  // dropped, unanswered
    // The broken promise stored an exception, which get throws; a real answer would be returned
    // instead.
    EXPECT_THROW(answer.get(), std::future_error) << name;
  }
  EXPECT_EQ(command_not_found_text("Login"), "Command Login not found");
}

TEST(EchoedName, AHugeNameComesBackCutAtACharacterBoundary) {
  // 64 bytes is the longest name echoed unchanged; the next case, at 65, is the shortest that is
  // cut.
  const std::string sixty_four(64, 'a');
  const std::pair<std::string, std::string> cases[] = {
      {sixty_four, sixty_four},
      {sixty_four + "b", sixty_four + "…"},
      {std::string(1 << 20, 'x'), std::string(64, 'x') + "…"},
      // A two-byte character across the 64th byte is left out whole.
      {std::string(63, 'a') + "é" + "tail", std::string(63, 'a') + "…"},
  };
  for (const auto& [name, echoed] : cases) EXPECT_EQ(echoed_name(name), echoed) << name.size();
  EXPECT_EQ(command_not_found_text(std::string(1 << 20, 'x')),
            "Command " + std::string(64, 'x') + "… not found");
}

TEST_F(DispatcherTest, LauncherPlatformAnswersTheBuildsOsBeforeDispatchReturns) {
  for (int i = 0; i < 2; ++i) {
    auto answer = call(launcher, "launcher_platform");
    // A zero wait succeeds only if the answer was given inside dispatch.
    ASSERT_EQ(answer.wait_for(0s), std::future_status::ready);
    auto value = answer.get();
    ASSERT_TRUE(value) << value.error();
    // The fixed text ties this test to a Linux build.
    EXPECT_EQ(value->dump(), R"({"os":"linux"})");
  }
}

struct ArgumentCase {
  const char* name;
  nlohmann::json arguments;
  const char* rejection;  // null: accepted
};

class ArgumentExtraction : public DispatcherTest,
                           public ::testing::WithParamInterface<ArgumentCase> {};

TEST_P(ArgumentExtraction, RejectsBeforeTheBodyNamingKeyAndCommand) {
  auto answer = call(tests, "check_game_patches", GetParam().arguments);
  auto value = await(answer);
  // A worker filled the list, so it is read under the same lock.
  std::lock_guard lock(board.mutex);
  if (GetParam().rejection == nullptr) {
    ASSERT_TRUE(value) << value.error();
    EXPECT_EQ(*value, "C:/game|v1");
    EXPECT_EQ(board.seen, std::vector<std::string>{"C:/game|v1"});
  } else {
    ASSERT_FALSE(value);
    EXPECT_EQ(value.error(), GetParam().rejection);
    // All arguments are extracted before the body is called, so a rejected call must leave no
    // trace on the board.
    EXPECT_TRUE(board.seen.empty()) << "the body ran";
  }
}

// A rejection names the first bad key in table order. Keys compare exactly, so a different case
// counts as missing, and an array has no keys, so it fails on clientFolder just as an empty object
// does. Null and 7 are present, so they are rejected for their type and not as missing.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArgumentExtraction,
    ::testing::Values(
        ArgumentCase{"BothPresentExtraKeysIgnored",
                     {{"clientFolder", "C:/game"}, {"clientVersionKey", "v1"}, {"other", 1}},
                     nullptr},
        ArgumentCase{"KeyMissing",
                     {{"clientFolder", "C:/game"}},
                     "invalid args `clientVersionKey` for command `check_game_patches`: missing "
                     "required key clientVersionKey"},
        ArgumentCase{"KeyNull",
                     {{"clientFolder", "C:/game"}, {"clientVersionKey", nullptr}},
                     "invalid args `clientVersionKey` for command `check_game_patches`: invalid "
                     "type: null, expected a string"},
        ArgumentCase{"KeyNotText",
                     {{"clientFolder", "C:/game"}, {"clientVersionKey", 7}},
                     "invalid args `clientVersionKey` for command `check_game_patches`: invalid "
                     "type: integer `7`, expected a string"},
        ArgumentCase{"KeyCaseDiffers",
                     {{"clientFolder", "C:/game"}, {"clientversionkey", "v1"}},
                     "invalid args `clientVersionKey` for command `check_game_patches`: missing "
                     "required key clientVersionKey"},
        ArgumentCase{"FirstBadKeyInTableOrderIsNamed", nlohmann::json::object(),
                     "invalid args `clientFolder` for command `check_game_patches`: missing "
                     "required key clientFolder"},
        ArgumentCase{"ArgumentsNotAnObject", nlohmann::json::array({"C:/game", "v1"}),
                     "invalid args `clientFolder` for command `check_game_patches`: missing "
                     "required key clientFolder"}),
    [](const auto& info) { return info.param.name; });

struct WinePrefixCase {
  const char* name;
  nlohmann::json wine_prefix;  // discarded: leave the key out
  const char* outcome;         // what the body saw, or the rejection
};

class WinePrefix : public DispatcherTest, public ::testing::WithParamInterface<WinePrefixCase> {};

TEST_P(WinePrefix, AbsentWhenMissingOrNullRejectedWhenNotText) {
  // The four required keys are valid in each case, so winePrefix alone decides the outcome.
  nlohmann::json arguments = {{"accountName", "player"},
                              {"oneTimeKey", "k"},
                              {"clientFolder", "C:/game"},
                              {"clientVersionKey", "v1"}};
  // A null is really sent as a value, which keeps "missing" and "null" two separate cases.
  if (!GetParam().wine_prefix.is_discarded()) arguments["winePrefix"] = GetParam().wine_prefix;
  auto answer = call(tests, "launch_game", arguments);
  auto value = await(answer);
  std::lock_guard lock(board.mutex);
  if (value) {
    // The body returns Result<void>, which command_answer writes as JSON null.
    EXPECT_EQ(*value, nullptr);
    EXPECT_EQ(board.seen, std::vector<std::string>{GetParam().outcome});
  } else {
    EXPECT_EQ(value.error(), GetParam().outcome);
    EXPECT_TRUE(board.seen.empty()) << "the body ran";
  }
}

// Missing and Null must leave the same marker on the board, while 5 and false are rejected rather
// than turned into text.
INSTANTIATE_TEST_SUITE_P(
    Cases, WinePrefix,
    ::testing::Values(
        WinePrefixCase{"Missing", nlohmann::json(nlohmann::json::value_t::discarded),
                       "player|<absent>"},
        WinePrefixCase{"Null", nullptr, "player|<absent>"},
        WinePrefixCase{"Text", "/home/p/.wine", "player|/home/p/.wine"},
        WinePrefixCase{"Number", 5,
                       "invalid args `winePrefix` for command `launch_game`: invalid type: "
                       "integer `5`, expected a string"},
        WinePrefixCase{"Boolean", false,
                       "invalid args `winePrefix` for command `launch_game`: invalid type: "
                       "boolean `false`, expected a string"}),
    [](const auto& info) { return info.param.name; });

// The first body raises the count to 1 and waits; the second raises it to 2 and wakes the first.
// Both can answer true only if they overlap.
TEST_F(DispatcherTest, TwoAsyncCallsRunAtOnceAndBothAnswer) {
  auto first = call(tests, "meet_partner");
  auto second = call(tests, "meet_partner");
  auto first_value = await(first);
  auto second_value = await(second);
  ASSERT_TRUE(first_value) << first_value.error();
  ASSERT_TRUE(second_value) << second_value.error();
  EXPECT_EQ(*first_value, true);
  EXPECT_EQ(*second_value, true);
}

TEST_F(DispatcherTest, LauncherPlatformAnswersWhileAnAsyncCallIsRunning) {
  auto blocked = call(tests, "wait_for_release");
  {
    std::unique_lock lock(board.mutex);
    // Without this wait the platform call could be answered before the other body had started, and
    // the test would prove nothing.
    ASSERT_TRUE(board.changed.wait_for(lock, 60s, [] { return board.running == 1; }));
  }
  auto platform = call(launcher, "launcher_platform");
  ASSERT_EQ(platform.wait_for(0s), std::future_status::ready);
  EXPECT_TRUE(platform.get());
  // Still pending, so the platform answer did not have to wait for this call to end.
  EXPECT_EQ(blocked.wait_for(0s), std::future_status::timeout);
  {
    std::lock_guard lock(board.mutex);
    // Set under the mutex, so the body cannot miss the change between testing the flag and going
    // to sleep.
    board.released = true;
  }
  board.changed.notify_all();
  EXPECT_TRUE(await(blocked));
}

TEST_F(DispatcherTest, AFaultEscapingTheBodyAnswersWithItsTextAndTheRestGoesOn) {
  // Two of the bodies below read the shared state, which raises FatalFault until it has been
  // registered.
  tests.register_state(testing::make_test_state());
  // The order matters: the first body throws while it holds the cookie lock, and the second then
  // finds the mutex poisoned.
  const struct {
    const char* command;
    const char* answer;
    const char* logged;
  } cases[] = {
      {"fail_holding_cookies", "Command fail_holding_cookies failed: holder failed",
       "holder failed\n"},
      {"take_cookies", "Command take_cookies failed: cookie mutex poisoned",
       "cookie mutex poisoned\n"},
      {"run_out_of_memory", "Command run_out_of_memory failed: out of memory", ""},
  };
  for (const auto& c : cases) {
    ::testing::internal::CaptureStderr();
    auto failed = call(tests, c.command);
    auto answer = await(failed);
    // CallReply writes to standard error before it sends the answer, so once the answer is here
    // the captured text is complete.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.logged);
    ASSERT_FALSE(answer) << c.command;
    EXPECT_EQ(answer.error(), c.answer);
  }
  // After three faults the same dispatcher must still run an unrelated call.
  auto other =
      call(tests, "check_game_patches", {{"clientFolder", "a"}, {"clientVersionKey", "b"}});
  EXPECT_TRUE(await(other));
}

TEST_F(DispatcherTest, SetupHookRegistersTheStateCommandsSee) {
  // The hook loads the session store from the system keychain; without a session bus that load
  // answers a warning, which the hook must put into the error slot.
  const auto expected_warning = load_session_store(app).second;
  // Has to come before the call, since read_state raises FatalFault when no state is registered.
  run_setup_hook(app, tests, *HttpClient::create({}), "http://127.0.0.1:8080");
  auto answer = call(tests, "read_state");
  auto value = await(answer);
  ASSERT_TRUE(value) << value.error();
  EXPECT_EQ((*value)["baseUrl"], "http://127.0.0.1:8080");
  // A default-built JSON value is null, so without a warning the slot must read null.
  EXPECT_EQ((*value)["error"], expected_warning ? nlohmann::ordered_json(*expected_warning)
                                                : nlohmann::ordered_json());
}

struct WindowCase {
  const char* name;
  const char* command;
  bool with_window;
  Result<void> outcome;   // what the window answers
  const char* rejection;  // null: answered null
};

class WindowCommands : public DispatcherTest, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(WindowCommands, AnswerNullOrTheWindowsText) {
  // May live on the test's stack because the window commands are synchronous and have answered
  // before call returns.
  FakeWindow window;
  window.outcome = GetParam().outcome;
  auto answer = call(launcher, GetParam().command, {}, GetParam().with_window ? &window : nullptr);
  ASSERT_EQ(answer.wait_for(0s), std::future_status::ready);
  auto value = answer.get();
  if (GetParam().rejection == nullptr) {
    ASSERT_TRUE(value) << value.error();
    EXPECT_EQ(*value, nullptr);
  } else {
    ASSERT_FALSE(value);
    EXPECT_EQ(value.error(), GetParam().rejection);
  }
}

// close_window passes the window's error on unchanged, while start_window_drag puts its own prefix
// before it. For both commands a missing window is an error and not a silent success.
INSTANTIATE_TEST_SUITE_P(
    Cases, WindowCommands,
    ::testing::Values(
        WindowCase{"CloseAnswersNull", "close_window", true, {}, nullptr},
        WindowCase{"CloseFailureIsTheTextUnchanged", "close_window", true,
                   fail("window is being destroyed"), "window is being destroyed"},
        WindowCase{"CloseWithoutWindow", "close_window", false, {}, "no window is open"},
        WindowCase{"DragAnswersNull", "start_window_drag", true, {}, nullptr},
        WindowCase{"DragFailureIsPrefixed", "start_window_drag", true, fail("no pointer grab"),
                   "Failed to start window drag: no pointer grab"},
        WindowCase{"DragWithoutWindow",
                   "start_window_drag",
                   false,
                   {},
                   "Failed to start window drag: no window is open"}),
    [](const auto& info) { return info.param.name; });

TEST_F(DispatcherTest, ABodyThatAnswersLaterSettlesTheCallOnceOrFailsItWhenItDropsItsReply) {
  std::vector<std::string> answers;
  // Used in place of the fixture's helper, whose promise can hold one answer: here a second
  // delivery would show up as an extra entry.
  const auto record = [&answers](Answer answer) {
    answers.push_back(answer ? answer->dump() : answer.error());
  };
  ASSERT_TRUE(tests.dispatch({"answer_later", {}, nullptr, record}));
  EXPECT_TRUE(answers.empty()) << "answered before the body did";
  ASSERT_TRUE(kept_reply);
  (*kept_reply)(true);
  (*kept_reply)(fail("a second answer"));
  // Letting go of a reply that has answered must not add the "never answered" failure, so the list
  // stays at one entry.
  kept_reply.reset();
  EXPECT_EQ(answers, std::vector<std::string>{"true"});

  ASSERT_TRUE(tests.dispatch({"answer_later", {}, nullptr, record}));
  // This is the last copy, since dispatch's own went when it returned, so the failure is delivered
  // while this line runs.
  kept_reply.reset();
  EXPECT_EQ(answers, (std::vector<std::string>{
                         "true", "Command answer_later failed: it was never answered"}));
}

TEST_F(DispatcherTest, PickFolderAnswersWhenTheChooserClosesThePathOrNullNeverEmptyText) {
  auto chosen = call(launcher, "pick_folder");
  EXPECT_EQ(chosen.wait_for(0s), std::future_status::timeout) << "answered before the choice";
  EXPECT_EQ(picker.shown, 1);
  // Plays the host's report that the player has finished; the waiting call is answered from here,
  // on the test's thread.
  picker.chosen("/home/player/Grey Hollows");
  EXPECT_EQ(picker.closed, 1);
  EXPECT_EQ(chosen.get()->dump(), R"("/home/player/Grey Hollows")");

  auto cancelled = call(launcher, "pick_folder");
  // No path means the player cancelled, which the page sees as null. This call also shows that the
  // picker can be opened again after a choice.
  picker.chosen(std::nullopt);
  EXPECT_EQ(*cancelled.get(), nullptr);

  // A host without a chooser answers null at once and does not fail the call.
  Dispatcher without_picker{launcher_commands(), executor, app, nullptr};
  auto no_chooser = call(without_picker, "pick_folder");
  ASSERT_EQ(no_chooser.wait_for(0s), std::future_status::ready);
  EXPECT_EQ(*no_chooser.get(), nullptr);
}

// However the open chooser ends, every call made meanwhile was refused at once, the chooser's
// own call was answered once, and the next call opens a chooser again, unless the launcher is
// ending.
enum class ChooserEnd { chosen, cancelled_by_player, closed_by_host, closed_for_good };

struct OpenChooserCase {
  const char* name;
  ChooserEnd end;
  // Compared with the dumped JSON, so "null" here is JSON text and not a missing value.
  const char* answer;  // the open chooser's answer
  // False only after closing for good; a later call is then answered null and no chooser is shown.
  bool opens_again;
};

class OpenChooser : public DispatcherTest, public ::testing::WithParamInterface<OpenChooserCase> {};

TEST_P(OpenChooser, RefusesEveryCallMadeWhileItIsOpen) {
  const auto& c = GetParam();
  auto first = call(launcher, "pick_folder");
  std::vector<std::future<Answer>> meanwhile;
  // The first call is still pending, so these must be turned away at once: none may wait behind
  // it, replace it or settle it.
  for (int i = 0; i < 19; ++i) meanwhile.push_back(call(launcher, "pick_folder"));
  for (auto& answer : meanwhile) {
    ASSERT_EQ(answer.wait_for(0s), std::future_status::ready);
    auto refused = answer.get();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "A folder picker is already open");
  }
  switch (c.end) {
    case ChooserEnd::chosen:
      picker.chosen("/home/player/Grey Hollows");
      break;
    case ChooserEnd::cancelled_by_player:
      picker.chosen(std::nullopt);
      break;
    case ChooserEnd::closed_by_host:
      // cancel reports whether there was a chooser to close: true here, and false further down
      // once it has ended.
      EXPECT_TRUE(picker.cancel());
      break;
    case ChooserEnd::closed_for_good:
      picker.close_for_good();
      break;
  }
  ASSERT_EQ(first.wait_for(0s), std::future_status::ready);
  auto answer = first.get();
  // Shows an unexpected error by its text, so a failed comparison tells why the call failed.
  EXPECT_EQ(answer ? answer->dump() : answer.error(), c.answer);
  EXPECT_FALSE(picker.cancel()) << "a chooser is still open";

  // Taken before the next call, so the comparison measures that call alone.
  const int shown = picker.shown;
  auto next = call(launcher, "pick_folder");
  EXPECT_EQ(picker.shown, shown + (c.opens_again ? 1 : 0));
  // Only a reopened chooser needs a choice. After closing for good the call must be answered
  // already, as the zero wait below checks.
  if (c.opens_again) picker.chosen("/srv/games/Grey Hollows");
  ASSERT_EQ(next.wait_for(0s), std::future_status::ready);
  auto next_answer = next.get();
  ASSERT_TRUE(next_answer) << next_answer.error();
  EXPECT_EQ(next_answer->dump(), c.opens_again ? R"("/srv/games/Grey Hollows")" : "null");
}

// Only a real choice yields a path; the other three ends answer null, whoever closed the chooser.
// Closing for good differs from them in what happens to the next call.
INSTANTIATE_TEST_SUITE_P(
    Ends, OpenChooser,
    ::testing::Values(
        OpenChooserCase{"Chosen", ChooserEnd::chosen, R"("/home/player/Grey Hollows")", true},
        OpenChooserCase{"CancelledByThePlayer", ChooserEnd::cancelled_by_player, "null", true},
        OpenChooserCase{"ClosedWithItsPage", ChooserEnd::closed_by_host, "null", true},
        OpenChooserCase{"ClosedForGood", ChooserEnd::closed_for_good, "null", false}),
    [](const auto& info) { return info.param.name; });

TEST_F(DispatcherTest, AChooserThatCannotBeShownFailsItsCallAndTheNextCallOpensOne) {
  // Breaks one showing only, because show_chooser clears the flag, so the second call can succeed.
  picker.fault = true;
  auto broken = call(launcher, "pick_folder");
  ASSERT_EQ(broken.wait_for(0s), std::future_status::ready);
  auto answer = broken.get();
  ASSERT_FALSE(answer);
  // The wording is that of CallReply for an exception leaving a body: the command's name, then the
  // exception's own text.
  EXPECT_EQ(answer.error(), "Command pick_folder failed: chooser broke");

  auto next = call(launcher, "pick_folder");
  // The count is 1 and not 2 because the broken attempt threw before counting. Had the picker
  // still taken a chooser to be open, this call would have been refused and the count would be 0.
  EXPECT_EQ(picker.shown, 1);
  picker.chosen("/srv/games/Grey Hollows");
  EXPECT_EQ(next.get()->dump(), R"("/srv/games/Grey Hollows")");
}

}  // namespace
}  // namespace launcher
