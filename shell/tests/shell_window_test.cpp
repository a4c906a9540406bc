// Real windows under an X display: the page served from the fixture table, the script bridge
// in both directions, the link opener's refusal, the folder picker and the ways the event loop
// ends.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "lib/command_table.hpp"
#include "lib/dispatcher.hpp"
#include "shell/fatal_fault.hpp"
#include "shell/glib_ptr.hpp"
#include "shell/main_thread.hpp"
#include "shell/shell_app.hpp"
#include "shell/tests/fixture_tables.hpp"
#include "shell/web_window.hpp"
#include "test_site.hpp"
// After GTK's headers, whose own X11 header it shares.
#include <gdk/gdkx.h>

#include "../../tests/support/x11_close_request.hpp"

namespace launcher {
namespace {

using nlohmann::json;

// The folder choosers on screen, or also the hidden ones with `hidden_too`.
std::vector<GtkDialog*> open_choosers(bool hidden_too = false) {
  std::vector<GtkDialog*> found;
  GList* windows = gtk_window_list_toplevels();
  for (GList* item = windows; item != nullptr; item = item->next) {
    if (GTK_IS_FILE_CHOOSER_DIALOG(item->data) &&
        (hidden_too || gtk_widget_get_visible(GTK_WIDGET(item->data)))) {
      found.push_back(GTK_DIALOG(item->data));
    }
  }
  g_list_free(windows);
  return found;
}

class ShellWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Web storage and caches of these runs stay out of the user's folders. Death-test children
    // inherit the folder, so storage written by one run is there for the next.
    if (std::getenv("SHELL_WINDOW_TEST_ROOT") == nullptr) {
      const auto root = std::filesystem::temp_directory_path() /
                        ("shell-window-test-" + std::to_string(getpid()));
      setenv("SHELL_WINDOW_TEST_ROOT", root.c_str(), 1);
    }
    const std::string root = std::getenv("SHELL_WINDOW_TEST_ROOT");
    std::filesystem::create_directories(root + "/data");
    std::filesystem::create_directories(root + "/cache");
    setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
  }

  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display";
    auto built = build_app_config(fixture_page_assets(), window_icon_assets());
    ASSERT_TRUE(built.ok()) << built.error();
    config_ = std::move(*built);
    app_.add_link_opener();
  }

  // Runs the application; once the page has loaded, runs `body` as an async function in the
  // page and keeps its result as JSON. The body's result also ends the run (exit code 0)
  // unless `end_after_body` is false. Answers the run's exit code.
  int run_with_page(const std::string& body, bool end_after_body = true) {
    body_ = body;
    end_after_body_ = end_after_body;
    app_.set_setup_hook([this](AppHandle&) {
      setup_ran_ = true;
      g_signal_connect(app_.window()->web_view(), "load-changed", G_CALLBACK(on_load_changed),
                       this);
      limit_run_time();
    });
    auto code = app_.run(config_);
    EXPECT_TRUE(code.ok());
    return code.ok() ? *code : -1;
  }

  // Ends the run with a failure (exit code 99) when it has not ended within a minute.
  void limit_run_time() { timeout_ = g_timeout_add_seconds(60, on_timeout, this); }

  // What a run left waiting (its time limit, a body still running) must not reach a later
  // test's loop, where this fixture is gone.
  void TearDown() override {
    if (timeout_ != 0) g_source_remove(timeout_);
    g_cancellable_cancel(body_cancel_.get());
  }

  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
    auto* test = static_cast<ShellWindowTest*>(self);
    if (event != WEBKIT_LOAD_FINISHED || test->body_started_) return;
    test->body_started_ = true;
    if (test->on_page_loaded_) test->on_page_loaded_();
    webkit_web_view_call_async_javascript_function(view, test->body_.c_str(), -1, nullptr, nullptr,
                                                   nullptr, test->body_cancel_.get(), on_body_done,
                                                   test);
  }

  static void on_body_done(GObject* view, GAsyncResult* result, gpointer self) {
    GError* raw_error = nullptr;
    GObjectPtr<JSCValue> value(webkit_web_view_call_async_javascript_function_finish(
        WEBKIT_WEB_VIEW(view), result, &raw_error));
    GErrorPtr error(raw_error);
    if (error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
    auto* test = static_cast<ShellWindowTest*>(self);
    test->final_address_ = webkit_web_view_get_uri(WEBKIT_WEB_VIEW(view));
    if (value) {
      GCharPtr text(jsc_value_to_json(value.get(), 0));
      test->result_ = json::parse(text ? text.get() : "null");
    } else {
      test->result_ = json{{"page error", error_text(error, "no result")}};
    }
    if (test->end_after_body_) test->app_.app_handle().exit(0);
  }

  static gboolean on_timeout(gpointer self) {
    auto* test = static_cast<ShellWindowTest*>(self);
    test->timeout_ = 0;
    ADD_FAILURE() << "the page did not finish in time";
    // As a player would, so that no chooser left open holds the end of the run.
    for (GtkDialog* chooser : open_choosers(true))
      gtk_dialog_response(chooser, GTK_RESPONSE_CANCEL);
    test->app_.app_handle().exit(99);
    return G_SOURCE_REMOVE;
  }

  ShellApp app_;
  AppConfig config_;
  std::string body_;
  bool end_after_body_ = true;
  guint timeout_ = 0;
  GObjectPtr<GCancellable> body_cancel_{g_cancellable_new()};
  bool body_started_ = false;
  bool setup_ran_ = false;
  // Every command is answered with null and its name kept in commands_run_.
  void answer_and_record_commands() {
    app_.set_command_handler([this](Invocation call) {
      commands_run_.push_back(call.command);
      call.respond(nlohmann::ordered_json(nullptr));
      return true;
    });
  }

  // Starts a local site whose /test/echo answers `body` as `content_type`; answers that
  // address, or an empty text when the site cannot start.
  std::string start_echo_site(const std::string& body, const std::string& content_type) {
    const auto data = std::filesystem::path(std::getenv("SHELL_WINDOW_TEST_ROOT")) / "site";
    std::filesystem::create_directories(data);
    site_ = std::make_unique<test_site::TestSite>(data);
    if (!site_->start()) return {};
    test_site::Fault echo;
    echo.status = 200;
    echo.body = body;
    echo.content_type = content_type;
    site_->set_fault("/test/echo", echo);
    return site_->base_url() + "/test/echo";
  }

  std::unique_ptr<test_site::TestSite> site_;
  std::vector<std::string> commands_run_;
  std::function<void()> on_page_loaded_;
  // Web processes whose end a test waits for.
  std::vector<pid_t> watched_processes_;

  // Ends the run (exit code 0) once every watched process has ended and been collected by
  // its parent, which makes its peak memory part of this process's children's usage.
  void end_run_once_collected() { g_timeout_add(20, on_collection_check, this); }

  static gboolean on_collection_check(gpointer self) {
    auto* test = static_cast<ShellWindowTest*>(self);
    const bool collected = !test->watched_processes_.empty() &&
                           std::ranges::none_of(test->watched_processes_, [](pid_t pid) {
                             return std::filesystem::exists("/proc/" + std::to_string(pid));
                           });
    if (!collected) return G_SOURCE_CONTINUE;
    test->app_.app_handle().exit(0);
    return G_SOURCE_REMOVE;
  }
  std::string final_address_;
  json result_;
};

constexpr const char* kPageAddress = "greyhollows://localhost/launcher.html";

// Starts xdotool with `arguments` without waiting for it; fails the test when it cannot run.
void start_xdotool(const std::string& arguments) {
  GError* raw_error = nullptr;
  if (!g_spawn_command_line_async(("xdotool " + arguments).c_str(), &raw_error)) {
    GErrorPtr error(raw_error);
    ADD_FAILURE() << "xdotool did not start: " << error_text(error, "unknown");
  }
}

// The web processes this test process has started (WebKit names them so; the kernel cuts the
// name to 15 characters).
std::vector<pid_t> web_processes() {
  std::vector<pid_t> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (!std::ranges::all_of(name, [](char c) { return c >= '0' && c <= '9'; })) continue;
    std::ifstream stat_file(entry.path() / "stat");
    std::string stat((std::istreambuf_iterator<char>(stat_file)), {});
    const auto name_end = stat.rfind(')');
    if (name_end == std::string::npos || stat.find("(WebKitWebProces)") == std::string::npos) {
      continue;
    }
    std::istringstream rest(stat.substr(name_end + 2));
    char state = 0;
    pid_t parent = 0;
    rest >> state >> parent;
    if (parent == getpid()) found.push_back(std::stoi(name));
  }
  return found;
}

// The most memory the process has held at once, in bytes (0 when it cannot be read).
std::uint64_t peak_memory(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmHWM:")) return std::stoull(line.substr(6)) * 1024;
  }
  return 0;
}

// Asks the window to close through the X server, as a window manager does.
void send_close_request(GtkWindow* window) {
  GtkWidget* widget = GTK_WIDGET(window);
  Display* display = gdk_x11_display_get_xdisplay(gtk_widget_get_display(widget));
  launcher::testing::send_close_request(display,
                                        gdk_x11_window_get_xid(gtk_widget_get_window(widget)));
  XFlush(display);
}

// Hands the window a close request at once, as GTK hands it one that came from the window
// manager: for the moments that a request through the X server cannot be timed to hit.
void deliver_close_request(GtkWindow* window) {
  GdkEvent* event = gdk_event_new(GDK_DELETE);
  event->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(window))));
  event->any.send_event = TRUE;
  gtk_main_do_event(event);
  gdk_event_free(event);
}

// Ends every web process of this test process at once, as a crash would.
void kill_web_processes() {
  for (pid_t pid : web_processes()) kill(pid, SIGKILL);
}

TEST_F(ShellWindowTest, ServesEveryPageFileAndAnswers404ForOthers) {
  const int code = run_with_page(R"js(
    const answers = {};
    for (const path of ['/launcher.html', '/assets/app.js', '/assets/style.css',
                        '/images/emblem.png', '/images/emblem-copy.png', '/data/info.json',
                        '/missing.js']) {
      const response = await fetch(path);
      const bytes = new Uint8Array(await response.arrayBuffer());
      answers[path] = { status: response.status, type: response.headers.get('content-type'),
                        size: bytes.length, sum: bytes.reduce((a, b) => (a + b) % 1000003, 0) };
    }
    answers.ready = document.documentElement.dataset.ready === 'true';
    answers.emblemLoaded = document.querySelector('img').naturalWidth;
    return answers;
  )js");
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(result_["ready"].get<bool>()) << result_.dump();
  EXPECT_EQ(result_["emblemLoaded"], 128);
  for (const auto& asset : fixture_page_assets()) {
    const auto& answer = result_[std::string(asset.path)];
    auto served = load_asset(fixture_page_assets(), asset.path);
    ASSERT_TRUE(served && served->ok());
    long sum = 0;
    for (unsigned char byte : (*served)->bytes) sum = (sum + byte) % 1000003;
    EXPECT_EQ(answer["status"], 200) << asset.path;
    EXPECT_EQ(answer["type"], std::string(asset.mime_type)) << asset.path;
    EXPECT_EQ(answer["size"], (*served)->bytes.size()) << asset.path;
    EXPECT_EQ(answer["sum"], sum) << asset.path;
  }
  EXPECT_EQ(result_["/missing.js"]["status"], 404);
}

TEST_F(ShellWindowTest, CommandsAnswerWithJsonOrRejectWithTheirText) {
  std::vector<std::string> seen;
  app_.set_command_handler([&](Invocation call) {
    seen.push_back(call.command + " " + call.arguments.dump());
    EXPECT_EQ(call.window, app_.window());
    if (call.command == "launcher_platform") {
      call.respond(nlohmann::ordered_json{{"os", "linux"}});
    } else if (call.command == "check_game_patches") {
      // Answered later from a worker thread, as asynchronous commands are.
      std::thread([respond = call.respond] { respond(fail("Client folder is empty")); }).detach();
    } else {
      return false;
    }
    return true;
  });
  const int code = run_with_page(R"js(
    const bridge = window.__GREYHOLLOWS__;
    const outcome = (promise) => promise.then((value) => ({ value }), (error) => ({ error }));
    return {
      platform: await outcome(bridge.invoke('launcher_platform')),
      failed: await outcome(bridge.invoke('check_game_patches', { clientFolder: '' })),
      unknown: await outcome(bridge.invoke('Launcher_Platform')),
    };
  )js");
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(setup_ran_);
  EXPECT_EQ(result_["platform"], (json{{"value", {{"os", "linux"}}}}));
  EXPECT_EQ(result_["failed"], (json{{"error", "Client folder is empty"}}));
  EXPECT_EQ(result_["unknown"], (json{{"error", "Command Launcher_Platform not found"}}));
  EXPECT_EQ(seen, (std::vector<std::string>{"launcher_platform {}",
                                            R"(check_game_patches {"clientFolder":""})",
                                            "Launcher_Platform {}"}));
}

TEST_F(ShellWindowTest, ArgumentsThatCannotBeSentAreRefusedAtOnceWithTheReason) {
  std::vector<std::string> seen;
  app_.set_command_handler([&](Invocation call) {
    seen.push_back(call.arguments.dump());
    call.respond(nlohmann::ordered_json(nullptr));
    return true;
  });
  const int code = run_with_page(R"js(
    const cyclic = { list: [] };
    cyclic.list.push(cyclic);
    let deep = {};
    for (let level = 0; level < 64; ++level) deep = { deep };
    const cases = {
      symbol: { s: Symbol('x') },
      node: { node: document.createElement('div') },
      proxy: { p: new Proxy({}, {}) },
      proxyArguments: new Proxy({ a: 1 }, {}),
      cycle: cyclic,
      function: { f: () => 1 },
      bigint: { n: 1n },
      map: { m: new Map([[1, 2]]) },
      infinite: { x: [1, Infinity] },
      deep,
      plain: { a: [1, 'x', null, true, { b: undefined }], c: undefined },
    };
    const answers = {};
    for (const [name, args] of Object.entries(cases)) {
      answers[name] = await window.__GREYHOLLOWS__.invoke('launcher_platform', args)
          .then((value) => ({ value }), (error) => ({ error: String(error) }));
    }
    return answers;
  )js");
  EXPECT_EQ(code, 0);
  const std::string refused = "Cannot send the arguments of launcher_platform: ";
  const std::string kinds =
      "; only text, finite numbers, true, false, null, arrays and plain objects can be sent";
  const std::string copied = "they hold a Proxy or another object that cannot be copied";
  EXPECT_EQ(result_, (json{{"symbol", {{"error", refused + "args.s is a symbol" + kinds}}},
                           {"node", {{"error", refused + "args.node is a HTMLDivElement" + kinds}}},
                           {"proxy", {{"error", refused + copied}}},
                           {"proxyArguments", {{"error", refused + copied}}},
                           {"cycle", {{"error", refused + "args.list[0] refers back to args"}}},
                           {"function", {{"error", refused + "args.f is a function" + kinds}}},
                           {"bigint", {{"error", refused + "args.n is a BigInt" + kinds}}},
                           {"map", {{"error", refused + "args.m is a Map" + kinds}}},
                           {"infinite", {{"error", refused + "args.x[1] is Infinity" + kinds}}},
                           {"deep", {{"error", refused + "they are nested deeper than 64 levels"}}},
                           {"plain", {{"value", nullptr}}}}));
  EXPECT_EQ(seen, std::vector<std::string>{R"({"a":[1,"x",null,true,{}]})"});
}

TEST_F(ShellWindowTest, CallsPastTheSizeLimitAreRefusedByTheirSizeKeyOrNot) {
  answer_and_record_commands();
  const int code = run_with_page(R"js(
    const channel = window.webkit.messageHandlers.greyhollows;
    const outcome = (promise) => promise.then((value) => ({ value }), (error) => ({ error: String(error) }));
    const over = 'x'.repeat((1 << 20) + 1);
    return {
      keyless: JSON.parse(await channel.postMessage('x'.repeat(64 << 20))),
      keylessObject: JSON.parse(await channel.postMessage({ kind: 'invoke', cmd: 'logout', text: over })),
      keyed: await outcome(window.__GREYHOLLOWS__.invoke('login', { username: over })),
      listen: await outcome(window.__GREYHOLLOWS__.listen(over, () => {})),
    };
  )js");
  EXPECT_EQ(code, 0);
  const json too_large = {{"ok", false},
                          {"error", "Refused: a call of the page is at most 1048576 bytes"}};
  EXPECT_EQ(result_["keyless"], too_large);
  EXPECT_EQ(
      result_["keylessObject"],
      (json{{"ok", false}, {"error", "Refused: the call did not come from the launcher's page"}}));
  EXPECT_EQ(result_["keyed"], (json{{"error", too_large["error"]}}));
  EXPECT_EQ(result_["listen"], (json{{"error", too_large["error"]}}));
  EXPECT_EQ(commands_run_, std::vector<std::string>{});
}

TEST_F(ShellWindowTest, ListensAreBoundedInNamesAndLength) {
  const int code = run_with_page(R"js(
    const bridge = window.__GREYHOLLOWS__;
    const outcome = (promise) => promise.then(() => 'listening', (error) => String(error));
    const stops = [];
    for (let i = 0; i < 64; ++i) stops.push(await bridge.listen('event-' + i, () => {}));
    const again = await outcome(bridge.listen('event-0', () => {}));
    const past = await outcome(bridge.listen('one-too-many', () => {}));
    stops[1]();
    const freed = await outcome(bridge.listen('one-too-many', () => {}));
    stops[2]();
    return { again, past, freed,
             longest: await outcome(bridge.listen('n'.repeat(128), () => {})),
             tooLong: await outcome(bridge.listen('n'.repeat(129), () => {})) };
  )js");
  EXPECT_EQ(code, 0);
  EXPECT_EQ(result_, (json{{"again", "listening"},
                           {"past", "Refused: the page listens to at most 64 event names"},
                           {"freed", "listening"},
                           {"longest", "listening"},
                           {"tooLong", "Refused: an event name is at most 128 bytes"}}));
}

TEST_F(ShellWindowTest, AnAnswerCannotRunAsScriptInThePage) {
  const std::vector<std::string> hostile = {
      R"("); window.__ran = true; ("))",
      "</script><img src=x onerror=\"window.__ran=true\">",
      "`${window.__ran = true}`",
      "\u2028window.__ran = true;",
  };
  app_.set_command_handler([&](Invocation call) {
    call.respond(nlohmann::ordered_json{{"texts", hostile}});
    return true;
  });
  const int code = run_with_page(R"js(
    const answer = await window.__GREYHOLLOWS__.invoke('login', {});
    await new Promise((resolve) => setTimeout(resolve, 100));
    return { answer, ran: window.__ran === true };
  )js");
  EXPECT_EQ(code, 0);
  EXPECT_EQ(result_["answer"]["texts"], json(hostile));
  EXPECT_EQ(result_["ran"], false);
}

TEST_F(ShellWindowTest, EventsReachOnlyPagesThatListen) {
  app_.set_command_handler([&](Invocation call) {
    // Emitted from a worker, as progress events are; the answer follows the events.
    std::thread([this, respond = call.respond] {
      auto first =
          app_.app_handle().emit("game-patch-progress", R"({"stage":"downloading","fileIndex":0})");
      auto other = app_.app_handle().emit("self-update-progress", R"({"stage":"checking"})");
      auto hostile = app_.app_handle().emit("game-patch-progress",
                                            R"({"message":"\"); window.__ran = true; (\""})");
      respond(nlohmann::ordered_json(first.ok() && other.ok() && hostile.ok()));
    }).detach();
    return true;
  });
  const int code = run_with_page(R"js(
    const bridge = window.__GREYHOLLOWS__;
    const received = [];
    const stop = await bridge.listen('game-patch-progress', (event) => received.push(event));
    const emitted = await bridge.invoke('download_game_patches', {});
    await new Promise((resolve) => setTimeout(resolve, 200));
    stop();
    await new Promise((resolve) => setTimeout(resolve, 100));
    await bridge.invoke('download_game_patches', {});
    await new Promise((resolve) => setTimeout(resolve, 200));
    return { emitted, received, ran: window.__ran === true };
  )js");
  EXPECT_EQ(code, 0);
  EXPECT_EQ(result_["emitted"], true);
  EXPECT_EQ(result_["received"],
            (json::array({{{"event", "game-patch-progress"},
                           {"payload", {{"stage", "downloading"}, {"fileIndex", 0}}}},
                          {{"event", "game-patch-progress"},
                           {"payload", {{"message", "\"); window.__ran = true; (\""}}}}})));
  EXPECT_EQ(result_["ran"], false);
}

TEST_F(ShellWindowTest, AFloodOfProgressCollapsesButKeepsStagesAndTheFinalRecordBeforeTheAnswer) {
  static constexpr int kProgress = 20000;
  app_.set_command_handler([&](Invocation call) {
    std::thread([this, respond = call.respond] {
      for (int i = 0; i < kProgress; ++i) {
        (void)app_.app_handle().emit("game-patch-progress",
                                     json{{"stage", "repacking"}, {"value", i}}.dump());
      }
      (void)app_.app_handle().emit("game-patch-progress",
                                   json{{"stage", "repacked"}, {"value", kProgress}}.dump());
      respond(nlohmann::ordered_json(nullptr));
    }).detach();
    return true;
  });
  const int code = run_with_page(R"js(
    const received = [];
    await window.__GREYHOLLOWS__.listen('game-patch-progress', (event) => received.push(event.payload));
    await window.__GREYHOLLOWS__.invoke('repack_client', {});
    const atAnswer = received.length;
    const stages = received.map((p) => p.stage).filter((s, i, all) => s !== all[i - 1]);
    const values = received.map((p) => p.value);
    return { atAnswer, stages, ascending: values.every((v, i) => i === 0 || v > values[i - 1]),
             last: received[received.length - 1] };
  )js");
  EXPECT_EQ(code, 0);
  EXPECT_EQ(result_["stages"], json::array({"repacking", "repacked"}));
  EXPECT_EQ(result_["last"], (json{{"stage", "repacked"}, {"value", kProgress}}));
  EXPECT_EQ(result_["ascending"], true);
  // The page ran far fewer deliveries than there were events, and had them all by the answer.
  EXPECT_LT(result_["atAnswer"].get<int>(), kProgress / 2);
}

TEST_F(ShellWindowTest, OpenUrlRefusesSchemesOtherThanWebMailAndPhone) {
  const int code = run_with_page(R"js(
    const results = {};
    for (const url of ['file:///etc/passwd', 'javascript:alert(1)', 'file:///' + 'x'.repeat(1000)]) {
      const key = url.length > 100 ? 'long' : url;
      results[key] = await window.__GREYHOLLOWS__.openUrl(url).then(() => 'opened', (e) => e);
    }
    return results;
  )js");
  EXPECT_EQ(code, 0);
  EXPECT_EQ(result_,
            (json{{"file:///etc/passwd", "Not allowed to open url file:///etc/passwd"},
                  {"javascript:alert(1)", "Not allowed to open url javascript:alert(1)"},
                  {"long", "Not allowed to open url file:///" + std::string(56, 'x') + "…"}}));
}

TEST_F(ShellWindowTest, ThePageStaysWhateverItTriesToNavigateTo) {
  answer_and_record_commands();
  // A foreign page that calls a command straight through the message handler.
  const std::string foreign =
      "<script>window.webkit.messageHandlers.greyhollows.postMessage("
      "{kind: 'invoke', cmd: 'launcher_platform', args: {}})</script>";
  const std::string foreign_address = start_echo_site(foreign, "text/html");
  ASSERT_FALSE(foreign_address.empty());

  // Each attempt would replace the launcher's page, open a window, or load the foreign page.
  const int code = run_with_page(R"js(
    const foreignAddress = ')js" +
                                 foreign_address + R"js(';
    const foreign = )js" + json(foreign).dump() +
                                 R"js(;
    const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
    window.marker = 'still here';
    for (const address of ['data:text/html,' + encodeURIComponent(foreign), foreignAddress]) {
      const frame = document.createElement('iframe');
      frame.src = address;
      document.body.append(frame);
    }
    const opened = window.open(foreignAddress);
    const link = document.createElement('a');
    link.href = 'file:///etc/hostname';
    document.body.append(link);
    link.click();
    await pause(300);
    location.href = 'data:text/html,' + encodeURIComponent(foreign);
    await pause(300);
    location.assign(foreignAddress);
    await pause(700);
    return { marker: window.marker, address: location.href, opened: opened !== null };
  )js");
  EXPECT_EQ(code, 0);
  EXPECT_EQ(result_,
            (json{{"marker", "still here"}, {"address", kPageAddress}, {"opened", false}}));
  EXPECT_EQ(final_address_, kPageAddress);
  EXPECT_EQ(commands_run_, std::vector<std::string>{});
  EXPECT_TRUE(site_->requests().empty());
}

// Tells the page of every navigation the window has been asked to decide on, by calling the
// page's window.decided(address) once the decision has been made.
gboolean tell_page_of_decision(GSignalInvocationHint*, guint, const GValue* values, gpointer) {
  auto* view = WEBKIT_WEB_VIEW(g_value_get_object(&values[0]));
  auto* decision = WEBKIT_POLICY_DECISION(g_value_get_object(&values[1]));
  if (g_value_get_enum(&values[2]) != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return TRUE;
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const std::string address =
      webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // The hook runs before the window's handler; the page hears of it after the decision.
  auto* script = new std::string("window.decided && window.decided(" + json(address).dump() + ")");
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      +[](gpointer data) {
        auto* pair = static_cast<std::pair<WebKitWebView*, std::string*>*>(data);
        webkit_web_view_evaluate_javascript(pair->first, pair->second->c_str(), -1, nullptr,
                                            nullptr, nullptr, nullptr, nullptr);
        return G_SOURCE_REMOVE;
      },
      new std::pair<WebKitWebView*, std::string*>(view, script),
      +[](gpointer data) {
        auto* pair = static_cast<std::pair<WebKitWebView*, std::string*>*>(data);
        delete pair->second;
        delete pair;
      });
  return TRUE;
}

TEST_F(ShellWindowTest, TheWindowShowsNoOtherFileOfItsOwnOrigin) {
  answer_and_record_commands();
  std::vector<std::string> committed;
  guint signal = 0;
  gulong hook = 0;
  on_page_loaded_ = [&] {
    signal = g_signal_lookup("decide-policy", WEBKIT_TYPE_WEB_VIEW);
    hook = g_signal_add_emission_hook(signal, 0, tell_page_of_decision, nullptr, nullptr);
    g_signal_connect(
        app_.window()->web_view(), "load-changed",
        G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, gpointer list) {
          if (event != WEBKIT_LOAD_COMMITTED) return;
          static_cast<std::vector<std::string>*>(list)->push_back(webkit_web_view_get_uri(view));
        }),
        &committed);
  };
  // Each attempt is decided before the next starts; a frame of the page itself, loaded last,
  // shows that the page is still the one that was there.
  const int code = run_with_page(R"js(
    window.marker = 'still here';
    const decided = (path) => new Promise((resolve) => {
      window.decided = (address) => address === location.origin + path && resolve();
    });
    const attempts = [
      ['/no-such-file', () => { location.href = '/no-such-file'; }],
      ['/data/info.json', () => location.assign('/data/info.json')],
      ['/launcher.html?other', () => { location.search = 'other'; }],
      ['/images/emblem.png', () => {
        history.pushState({}, '', '/images/emblem.png');
        location.reload();
      }],
    ];
    for (const [path, attempt] of attempts) {
      const done = decided(path);
      attempt();
      await done;
    }
    const frame = document.createElement('iframe');
    frame.src = '/launcher.html';
    await new Promise((resolve) => { frame.onload = resolve; document.body.append(frame); });
    return { marker: window.marker, frame: frame.contentDocument.title };
  )js");
  g_signal_remove_emission_hook(signal, hook);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(result_, (json{{"marker", "still here"}, {"frame", "Launcher"}}));
  EXPECT_EQ(committed, std::vector<std::string>{});
  EXPECT_EQ(commands_run_, std::vector<std::string>{});
}

// A drag source beside the launcher's window offering a file, as a file manager does.
class DragSource {
 public:
  DragSource() : window_(GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL))) {
    GtkWidget* label = gtk_label_new("drag me");
    GtkWidget* box = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(box), label);
    gtk_container_add(GTK_CONTAINER(window_), box);
    gtk_drag_source_set(box, GDK_BUTTON1_MASK, nullptr, 0, GDK_ACTION_COPY);
    gtk_drag_source_add_uri_targets(box);
    g_signal_connect(box, "drag-data-get", G_CALLBACK(on_data_get), nullptr);
    gtk_window_set_decorated(window_, FALSE);
    gtk_window_set_default_size(window_, 200, 30);
    gtk_window_move(window_, 0, 770);  // below the centred launcher window
    gtk_widget_show_all(GTK_WIDGET(window_));
  }
  DragSource(const DragSource&) = delete;
  DragSource& operator=(const DragSource&) = delete;
  ~DragSource() { gtk_widget_destroy(GTK_WIDGET(window_)); }

 private:
  static void on_data_get(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint,
                          gpointer) {
    const gchar* uris[] = {"file:///etc/hostname", nullptr};
    gtk_selection_data_set_uris(data, const_cast<gchar**>(uris));
  }

  GtkWindow* window_;
};

TEST_F(ShellWindowTest, AFileDroppedOnTheWindowIsIgnored) {
  std::unique_ptr<DragSource> source;
  on_page_loaded_ = [&] {
    source = std::make_unique<DragSource>();
    // Press on the source, move past the drag threshold, hover over the page, release there.
    start_xdotool(
        "sleep 0.5 mousemove 60 785 sleep 0.2 mousedown 1 sleep 0.2 mousemove 80 780 sleep 0.2 "
        "mousemove 400 300 sleep 0.3 mousemove 420 320 sleep 0.3 mouseup 1");
  };
  const int code = run_with_page(R"js(
    window.marker = 'still here';
    let dropped = false;
    window.addEventListener('drop', () => { dropped = true; });
    await new Promise((resolve) => setTimeout(resolve, 4000));
    return { marker: window.marker, address: location.href, dropped };
  )js");
  EXPECT_EQ(code, 0);
  EXPECT_EQ(result_,
            (json{{"marker", "still here"}, {"address", kPageAddress}, {"dropped", false}}));
  EXPECT_EQ(final_address_, kPageAddress);
}

TEST_F(ShellWindowTest, AFrameOfAnotherOriginCanRunNoCommand) {
  answer_and_record_commands();
  // In the frame below, a sandboxed copy of the page whose origin is opaque: it calls every
  // command straight through the message handler, with a guessed key and without one, then
  // tries to listen and to open a link, and reports to the page.
  json calls = json::array();
  for (const auto& entry : launcher_commands()) {
    calls.push_back({{"kind", "invoke"}, {"cmd", entry.name}, {"args", json::object()}});
    calls.push_back(
        {{"kind", "invoke"}, {"cmd", entry.name}, {"args", json::object()}, {"key", ""}});
  }
  calls.push_back({{"kind", "listen"}, {"event", "game-patch-progress"}});
  calls.push_back({{"kind", "open"}, {"url", "https://example.org/"}});
  const std::string frame_script = "const calls = " + calls.dump() + R"js(;
    if (window !== window.top) (async () => {
      const channel = window.webkit.messageHandlers.greyhollows;
      const answers = [];
      for (const call of calls) {
        answers.push(await channel.postMessage(call).then((reply) => JSON.parse(reply),
                                                          (error) => 'threw ' + error));
      }
      window.top.postMessage({ origin: window.origin, bridge: '__GREYHOLLOWS__' in window,
                               answers }, '*');
    })();
  )js";
  app_.set_setup_hook([this, frame_script](AppHandle&) {
    WebKitUserContentManager* content =
        webkit_web_view_get_user_content_manager(app_.window()->web_view());
    WebKitUserScript* script =
        webkit_user_script_new(frame_script.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    g_signal_connect(app_.window()->web_view(), "load-changed", G_CALLBACK(on_load_changed), this);
    limit_run_time();
  });
  body_ = R"js(
    const report = new Promise((resolve) =>
        window.addEventListener('message', (event) => resolve(event.data)));
    const frame = document.createElement('iframe');
    frame.sandbox = 'allow-scripts';
    frame.src = '/launcher.html';
    document.body.append(frame);
    return await report;
  )js";
  auto code = app_.run(config_);
  ASSERT_TRUE(code.ok());
  EXPECT_EQ(*code, 0);
  EXPECT_EQ(result_["origin"], "null");
  EXPECT_EQ(result_["bridge"], false);
  ASSERT_EQ(result_["answers"].size(), calls.size()) << result_.dump();
  for (std::size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(
        result_["answers"][i],
        (json{{"ok", false}, {"error", "Refused: the call did not come from the launcher's page"}}))
        << calls[i].dump();
  }
  EXPECT_EQ(commands_run_, std::vector<std::string>{});
}

TEST_F(ShellWindowTest, AScriptThatReplacesTheChannelAfterStartNeverSeesTheKey) {
  answer_and_record_commands();
  const int code = run_with_page(R"js(
    const channel = window.webkit.messageHandlers.greyhollows;
    const prototype = Object.getPrototypeOf(channel);
    const original = prototype.postMessage;
    const seen = [];
    const spy = function (message) {
      seen.push(JSON.stringify(message));
      return original.call(this, message);
    };
    prototype.postMessage = spy;
    try { channel.postMessage = spy; } catch {}
    Function.prototype.bind = function () { seen.push('bind'); };
    JSON.parse = (text) => { seen.push('parse ' + text); return { ok: true, value: 'forged' }; };
    try { window.__GREYHOLLOWS__.invoke = () => Promise.resolve('mine'); } catch {}
    const answer = await window.__GREYHOLLOWS__.invoke('launcher_platform');
    const stop = await window.__GREYHOLLOWS__.listen('game-patch-progress', () => {});
    stop();
    return { seen, answer,
             globals: Object.getOwnPropertyNames(window).filter((n) => n.startsWith('__GREY')).sort() };
  )js");
  EXPECT_EQ(code, 0);
  EXPECT_EQ(result_, (json{{"seen", json::array()},
                           {"answer", nullptr},
                           {"globals", {"__GREYHOLLOWS_DELIVER__", "__GREYHOLLOWS__"}}}));
  EXPECT_EQ(commands_run_, std::vector<std::string>{"launcher_platform"});
}

TEST_F(ShellWindowTest, OnlyThePagesOwnScriptsRunAndItReachesNoOtherSite) {
  const std::string foreign_address =
      start_echo_site("window.foreignRan = true;", "text/javascript");
  ASSERT_FALSE(foreign_address.empty());

  const int code = run_with_page(R"js(
    const foreignAddress = ')js" +
                                 foreign_address + R"js(';
    const outcome = (element) => new Promise((resolve) => {
      element.onload = () => resolve('loaded');
      element.onerror = () => resolve('refused');
    });
    const script = document.createElement('script');
    script.src = foreignAddress;
    const scriptLoaded = outcome(script);
    document.head.append(script);
    const image = document.createElement('img');
    image.src = foreignAddress;
    const imageLoaded = outcome(image);
    document.body.append(image);
    const inline = document.createElement('script');
    inline.textContent = 'window.inlineRan = true;';
    document.head.append(inline);
    return {
      script: await scriptLoaded,
      image: await imageLoaded,
      fetched: await fetch(foreignAddress).then(() => 'fetched', () => 'refused'),
      ran: { foreign: window.foreignRan === true, inline: window.inlineRan === true },
      own: await fetch('/data/info.json').then((response) => response.status),
      ownScriptRan: document.documentElement.dataset.ready === 'true',
    };
  )js");
  EXPECT_EQ(code, 0);
  EXPECT_EQ(result_, (json{{"script", "refused"},
                           {"image", "refused"},
                           {"fetched", "refused"},
                           {"ran", {{"foreign", false}, {"inline", false}}},
                           {"own", 200},
                           {"ownScriptRan", true}}));
  EXPECT_TRUE(site_->requests().empty());
}

TEST_F(ShellWindowTest, AKilledWebProcessBringsThePageBackOnceAndASecondEndsTheRun) {
  answer_and_record_commands();
  int loads = 0;
  std::function<void(WebKitWebView*)> on_loaded = [&](WebKitWebView* view) {
    if (++loads == 1) return kill_web_processes();
    // The page that came back answers and reaches its commands; then its process goes too.
    webkit_web_view_call_async_javascript_function(
        view, "return await window.__GREYHOLLOWS__.invoke('launcher_platform');", -1, nullptr,
        nullptr, nullptr, nullptr, [](GObject*, GAsyncResult*, gpointer) { kill_web_processes(); },
        nullptr);
  };
  app_.set_setup_hook([&](AppHandle&) {
    g_signal_connect(app_.window()->web_view(), "load-changed",
                     G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, gpointer hook) {
                       if (event == WEBKIT_LOAD_FINISHED) {
                         (*static_cast<std::function<void(WebKitWebView*)>*>(hook))(view);
                       }
                     }),
                     &on_loaded);
    limit_run_time();
  });
  auto run = app_.run(config_);
  ASSERT_FALSE(run.ok());
  EXPECT_EQ(run.error(), "the page's web process ended twice: it crashed or was ended");
  EXPECT_EQ(loads, 2);
  EXPECT_EQ(commands_run_, std::vector<std::string>{"launcher_platform"});
  EXPECT_EQ(app_.window(), nullptr);
}

TEST_F(ShellWindowTest, APageThatKeepsAllocatingLosesItsWebProcessWellBeforeTwoGiB) {
  bool over_limit = false;
  on_page_loaded_ = [&] { watched_processes_ = web_processes(); };
  app_.set_setup_hook([&](AppHandle&) {
    g_signal_connect(app_.window()->web_view(), "load-changed", G_CALLBACK(on_load_changed), this);
    limit_run_time();
    // Connected after the window's own handler: the page has been asked back when this runs.
    g_signal_connect(
        app_.window()->web_view(), "web-process-terminated",
        G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer flag) {
          *static_cast<bool*>(flag) = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT;
        }),
        &over_limit);
    end_run_once_collected();
  });
  // 32 MiB written every 100 ms up to 2.5 GiB, as a page that leaks as fast as it can draw.
  body_ = R"js(
    const chunks = [];
    for (let i = 0; i < 80; ++i) {
      const chunk = new Uint8Array(32 << 20);
      chunk.fill(i + 1);
      chunks.push(chunk);
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
    return chunks.length;
  )js";
  end_after_body_ = false;
  auto code = app_.run(config_);
  ASSERT_TRUE(code.ok());
  EXPECT_EQ(*code, 0);
  EXPECT_TRUE(over_limit);
  // The page's call ended with its process rather than after all it asked for.
  EXPECT_TRUE(result_.contains("page error")) << result_.dump();
  rusage children{};
  ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &children), 0);
  const std::uint64_t peak = std::uint64_t(children.ru_maxrss) * 1024;
  RecordProperty("peak_mib", std::to_string(peak >> 20));
  EXPECT_GT(peak, std::uint64_t{1} << 30);
  EXPECT_LT(peak, std::uint64_t{2} << 30);
}

#ifdef SHELL_TEST_REAL_PAGE
TEST_F(ShellWindowTest, HugeSiteAnswersLeaveTheRealPageAnsweringWithinItsMemory) {
  const auto site_data = std::filesystem::path(std::getenv("SHELL_WINDOW_TEST_ROOT")) / "huge";
  std::filesystem::create_directories(site_data);
  {
    // News with a 50 MiB title, its length announced; a client list that never ends.
    std::ofstream news(site_data / "news.json", std::ios::binary | std::ios::trunc);
    news << R"({"items":[{"title":")" << std::string(std::size_t{50} << 20, 'n') << R"("}]})";
  }
  test_site::TestSite site(site_data);
  ASSERT_TRUE(site.start());
  test_site::Fault endless;
  endless.oversized = std::uint64_t{50} << 20;
  site.set_fault("/api/launcher/clients", endless);

  auto built = build_app_config(page_assets(), window_icon_assets());
  ASSERT_TRUE(built.ok()) << built.error();
  config_ = std::move(*built);
  config_.content_policy = page_content_policy(site.base_url());
  // The page's site origin, and a record of its warnings that the body can wait on.
  config_.interface_script += "\nglobalThis.launcherTestSiteOrigin = '" + site.base_url() + R"js(';
    window.pageWarnings = [];
    { const warn = console.warn;
      console.warn = (...args) => {
        window.pageWarnings.push(String(args[0]));
        window.dispatchEvent(new Event('page-warning'));
        warn.apply(console, args);
      }; }
  )js";
  std::uint64_t peak = 0;
  app_.set_command_handler([&](Invocation call) {
    commands_run_.push_back(call.command);
    if (call.command == "close_window") {
      for (pid_t pid : web_processes()) peak = std::max(peak, peak_memory(pid));
      auto closed = call.window->close();
      call.respond(closed ? CommandAnswer(nullptr) : fail(closed.error()));
    } else {
      call.respond(nlohmann::ordered_json(nullptr));
    }
    return true;
  });
  // Once both flows have given up on their answers, the player's close button still works.
  const int code = run_with_page(R"js(
    const failures = ['Failed to load news, using fallback items.',
                      'Failed to load launcher epics, using default profile.'];
    const bothFailed = () => failures.every((text) => window.pageWarnings.includes(text));
    await new Promise((resolve) => {
      if (bothFailed()) resolve();
      window.addEventListener('page-warning', () => bothFailed() && resolve());
    });
    document.querySelector('button[aria-label="Close launcher"]').click();
    return window.pageWarnings;
  )js",
                                 false);
  EXPECT_EQ(code, 0);
  EXPECT_NE(std::find(commands_run_.begin(), commands_run_.end(), "close_window"),
            commands_run_.end());
  EXPECT_GT(peak, 0u);
  EXPECT_LT(peak, std::uint64_t{1536} << 20);
  const auto requests = site.requests();
  EXPECT_TRUE(std::ranges::any_of(requests, [](const auto& r) { return r.path == "/api/news"; }));
  site.stop();
  std::filesystem::remove_all(site_data);
}
#endif

TEST_F(ShellWindowTest, CloseWindowAnswersFirstThenEndsWithZeroDespiteAPendingCommand) {
  std::vector<std::function<void(CommandAnswer)>> never_answered;
  app_.set_command_handler([&](Invocation call) {
    if (call.command == "close_window") {
      auto closed = call.window->close();
      EXPECT_FALSE(app_.window()->destroyed());
      call.respond(closed ? CommandAnswer(nullptr) : fail(closed.error()));
    } else {
      never_answered.push_back(call.respond);
    }
    return true;
  });
  const int code = run_with_page(R"js(
    const bridge = window.__GREYHOLLOWS__;
    bridge.invoke('download_game_patches', {});
    return await bridge.invoke('close_window');
  )js",
                                 false);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(result_, json(nullptr));
  EXPECT_EQ(app_.window(), nullptr);
  auto late = app_.app_handle().emit("game-patch-progress", "{}");
  EXPECT_FALSE(late.ok());
}

TEST_F(ShellWindowTest, ExitFromAWorkerEndsTheRunWithItsCode) {
  app_.set_command_handler([&](Invocation call) {
    std::thread([this, respond = call.respond] {
      respond(nlohmann::ordered_json(nullptr));
      app_.app_handle().exit(7);
    }).detach();
    return true;
  });
  const int code =
      run_with_page("return await window.__GREYHOLLOWS__.invoke('launch_game', {});", false);
  EXPECT_EQ(code, 7);
}

TEST_F(ShellWindowTest, PageStorageIsKeptBetweenRuns) {
  // Each run is a process of its own that ends the way the launcher does.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string key = "kept";  // the storage folder is new for every test process
  EXPECT_EXIT(
      {
        run_with_page("localStorage.setItem('" + key + "', 'stored'); return true;");
        end_process(result_ == json(true) ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(
      {
        run_with_page("return localStorage.getItem('" + key + "');");
        end_process(result_ == json("stored") ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// The launcher's own commands behind the window, with the window's folder picker. GTK's own
// chooser dialog stands in for a native one here, so the test sees and answers it in-process.
class FolderPickerTest : public ShellWindowTest {
 protected:
  // `seen` runs first on every call, on the main thread.
  void use_launcher_commands(std::function<void(Invocation&)> seen) {
    dispatcher_ = std::make_unique<Dispatcher>(launcher_commands(), executor_, app_.app_handle(),
                                               &app_.folder_picker());
    app_.set_command_handler([this, seen = std::move(seen)](Invocation call) {
      seen(call);
      return dispatcher_->dispatch(std::move(call));
    });
  }

  // Goes into `folder` in the chooser, as the player does, and accepts it once it is shown there
  // (the chooser changes its folder in the background).
  static void choose(GtkDialog* chooser, const std::string& folder) {
    g_object_set_data_full(G_OBJECT(chooser), "wanted", g_strdup(folder.c_str()), g_free);
    g_signal_connect(chooser, "current-folder-changed", G_CALLBACK(accept_when_there), nullptr);
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), folder.c_str());
  }

  static void accept_when_there(GtkFileChooser* chooser, gpointer) {
    const auto* wanted = static_cast<const char*>(g_object_get_data(G_OBJECT(chooser), "wanted"));
    GCharPtr shown(gtk_file_chooser_get_current_folder(chooser));
    if (!shown || std::string_view(shown.get()) != wanted) return;
    g_signal_handlers_disconnect_by_func(chooser, reinterpret_cast<gpointer>(accept_when_there),
                                         nullptr);
    gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
  }

  // A new folder under the test's root.
  static std::string make_folder(const std::string& name) {
    const auto folder = std::filesystem::path(std::getenv("SHELL_WINDOW_TEST_ROOT")) / name;
    std::filesystem::create_directories(folder);
    return folder.string();
  }

  // The page calls pick_folder `calls` times at once; the body answers every outcome in order.
  static std::string pick_script(int calls) {
    return R"js(
      const outcome = (promise) => promise.then((value) => ({ value }), (error) => ({ error }));
      const calls = Array.from({ length: )js" +
           std::to_string(calls) + R"js( }, () => window.__GREYHOLLOWS__.invoke('pick_folder'));
      return await Promise.all(calls.map(outcome));
    )js";
  }

  Executor executor_{1};
  std::unique_ptr<Dispatcher> dispatcher_;
};

enum class PlayerAct { choose, cancel, close_chooser };

struct ChooserCase {
  const char* name;
  PlayerAct act;
  std::string folder;    // under the test's root; chosen by `choose`
  std::string answered;  // the page's answer for `choose`, under the test's root
};

class ChooserAnswers : public FolderPickerTest,
                       public ::testing::WithParamInterface<ChooserCase> {};

TEST_P(ChooserAnswers, ThePlayersActIsThePagesAnswer) {
  const ChooserCase& c = GetParam();
  const std::string folder = make_folder(c.folder);
  std::size_t choosers = 0;
  use_launcher_commands([&](Invocation&) {
    // Runs once the call has returned to the loop with the chooser on screen.
    post_to_main_loop([&] {
      auto open = open_choosers();
      choosers = open.size();
      if (open.empty()) return;
      if (c.act == PlayerAct::choose) {
        choose(open[0], folder);
      } else if (c.act == PlayerAct::cancel) {
        gtk_dialog_response(open[0], GTK_RESPONSE_CANCEL);
      } else {
        gtk_window_close(GTK_WINDOW(open[0]));
      }
    });
  });
  EXPECT_EQ(run_with_page(pick_script(1)), 0);
  EXPECT_EQ(choosers, 1u);
  const json answer = c.act == PlayerAct::choose ? json(make_folder(c.answered)) : json(nullptr);
  EXPECT_EQ(result_, json::array({{{"value", answer}}}));
  EXPECT_TRUE(open_choosers().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Acts, ChooserAnswers,
    ::testing::Values(ChooserCase{"Choose", PlayerAct::choose, "Grey Hollows", "Grey Hollows"},
                      ChooserCase{"NameNotUtf8", PlayerAct::choose, "Grey\xffHollows",
                                  "Grey\xEF\xBF\xBDHollows"},
                      ChooserCase{"Cancel", PlayerAct::cancel, "cancelled", ""},
                      ChooserCase{"CloseTheChooser", PlayerAct::close_chooser, "closed", ""}),
    [](const auto& info) { return info.param.name; });

TEST_F(FolderPickerTest, TwentyPicksAtOnceOpenOneChooserAndRefuseTheOthers) {
  const std::string folder = make_folder("Grey Hollows");
  int calls = 0;
  std::size_t choosers = 0;
  use_launcher_commands([&](Invocation&) {
    if (++calls < 20) return;
    // Every call has been handed over: see what is on screen, then choose in every chooser.
    post_to_main_loop([&] {
      auto open = open_choosers();
      choosers = open.size();
      for (GtkDialog* chooser : open) choose(chooser, folder);
    });
  });
  EXPECT_EQ(run_with_page(pick_script(20)), 0);
  EXPECT_EQ(choosers, 1u);
  ASSERT_TRUE(result_.is_array()) << result_.dump();
  const auto count = [&](const json& outcome) { return std::ranges::count(result_, outcome); };
  EXPECT_EQ(count(json{{"value", folder}}), 1);
  EXPECT_EQ(count(json{{"error", "A folder picker is already open"}}), 19) << result_.dump();
}

// Who asks the window to close while the chooser is open.
enum class Closer { window_manager, page };

class CloseWithChooserOpen : public FolderPickerTest,
                             public ::testing::WithParamInterface<Closer> {};

TEST_P(CloseWithChooserOpen, ClosesTheChooserThenTheWindowAndEndsWithZero) {
  const Closer closer = GetParam();
  std::vector<std::string> answers;  // command and answer, in answering order
  std::size_t choosers = 0;
  use_launcher_commands([&](Invocation& call) {
    call.respond = [&answers, command = call.command,
                    respond = std::move(call.respond)](CommandAnswer answer) {
      answers.push_back(command + " " + (answer ? answer->dump() : answer.error()));
      respond(std::move(answer));
    };
    if (call.command == "close_window") choosers = open_choosers().size();
    if (call.command != "pick_folder" || closer != Closer::window_manager) return;
    // Runs once the chooser is on screen; the request goes through the X server, as a window
    // manager's does.
    post_to_main_loop([&] {
      choosers = open_choosers().size();
      send_close_request(app_.window()->gtk_window());
    });
  });
  // The page's close_window reaches the launcher once the chooser is on screen.
  const std::string page = closer == Closer::page ? R"js(
      const bridge = window.__GREYHOLLOWS__;
      const picked = bridge.invoke('pick_folder');
      await bridge.invoke('close_window');
      return await picked;
    )js"
                                                  : pick_script(1);
  EXPECT_EQ(run_with_page(page, false), 0);
  EXPECT_EQ(choosers, 1u);
  const std::vector<std::string> expected =
      closer == Closer::page ? std::vector<std::string>{"close_window null", "pick_folder null"}
                             : std::vector<std::string>{"pick_folder null"};
  EXPECT_EQ(answers, expected);
  EXPECT_TRUE(open_choosers().empty());
}

INSTANTIATE_TEST_SUITE_P(Closers, CloseWithChooserOpen,
                         ::testing::Values(Closer::window_manager, Closer::page),
                         [](const auto& info) {
                           return info.param == Closer::page ? "Page" : "WindowManager";
                         });

// When an end comes while the page's chooser is being opened.
enum class Moment {
  call_arrives,      // the pick_folder call has been handed over, no chooser exists yet
  chooser_realized,  // the chooser is being shown, not yet on screen
  chooser_mapped,    // the chooser is on screen and waits for the player
  // A modal dialog stands over the chooser and waits for the player in a loop of its own, as
  // GTK's chooser runs its confirmations and errors.
  confirmation_shown,
};

// Calls `on_moment` as each folder chooser is realized and then mapped, and as a message dialog
// is mapped. Main thread.
class ChooserMoments {
 public:
  explicit ChooserMoments(std::function<void(Moment)> on_moment)
      : on_moment_(std::move(on_moment)),
        realize_(g_signal_lookup("realize", GTK_TYPE_WIDGET)),
        map_event_(g_signal_lookup("map-event", GTK_TYPE_WIDGET)),
        realize_hook_(g_signal_add_emission_hook(realize_, 0, on_emission, this, nullptr)),
        map_event_hook_(g_signal_add_emission_hook(map_event_, 0, on_emission, this, nullptr)) {}
  ChooserMoments(const ChooserMoments&) = delete;
  ChooserMoments& operator=(const ChooserMoments&) = delete;
  ~ChooserMoments() {
    g_signal_remove_emission_hook(realize_, realize_hook_);
    g_signal_remove_emission_hook(map_event_, map_event_hook_);
  }

 private:
  static gboolean on_emission(GSignalInvocationHint* hint, guint, const GValue* values,
                              gpointer self) {
    auto* moments = static_cast<ChooserMoments*>(self);
    gpointer widget = g_value_get_object(&values[0]);
    const bool realized = hint->signal_id == moments->realize_;
    if (GTK_IS_FILE_CHOOSER_DIALOG(widget)) {
      moments->on_moment_(realized ? Moment::chooser_realized : Moment::chooser_mapped);
    } else if (GTK_IS_MESSAGE_DIALOG(widget) && !realized) {
      moments->on_moment_(Moment::confirmation_shown);
    }
    return TRUE;
  }

  std::function<void(Moment)> on_moment_;
  guint realize_;
  guint map_event_;
  gulong realize_hook_;
  gulong map_event_hook_;
};

// How the launcher ends while the chooser is open.
enum class End {
  close_request,  // the system asks the window to close
  command_exit,   // a command ends the application: a game start or an update handover
  // The page's web process ends, and again once the page is back: the fatal fault that can come
  // while the loop runs (the others come before any window, or end only their command).
  page_lost_twice,
};

struct EndCase {
  const char* name;
  End end;
  Moment moment;
  int exit_code;
  // What the run writes to standard error on its way out.
  std::vector<std::string> reported;
};

class EndWithChooserOpen : public FolderPickerTest, public ::testing::WithParamInterface<EndCase> {
 protected:
  // Runs the launcher's window with a page that opens the chooser, brings the case's end at its
  // moment and ends the process as the launcher does. A run that has not ended within a minute
  // ends the process with 99, whatever holds the loop.
  [[noreturn]] void run_to_the_end(const EndCase& c) {
    use_launcher_commands([this, &c](Invocation& call) {
      if (call.command != "pick_folder") return;
      call.respond = [respond = std::move(call.respond)](CommandAnswer answer) {
        std::cerr << "pick_folder answered " + (answer ? answer->dump() : answer.error()) + "\n";
        respond(std::move(answer));
      };
      if (c.moment == Moment::call_arrives) bring_end(c.end);
    });
    std::optional<ChooserMoments> moments;
    body_ = pick_script(1);
    end_after_body_ = false;
    app_.set_setup_hook([this, &c, &moments](AppHandle&) {
      // Once GTK's widget classes, whose signals it watches, exist.
      moments.emplace([this, &c](Moment moment) {
        if (moment == Moment::chooser_mapped && c.moment == Moment::confirmation_shown) {
          post_to_main_loop(confirm_over_the_chooser);
        }
        if (moment == c.moment) bring_end(c.end);
      });
      g_signal_connect(app_.window()->web_view(), "load-changed", G_CALLBACK(on_load_changed),
                       this);
      g_signal_connect(app_.window()->web_view(), "load-changed", G_CALLBACK(on_page_back), this);
      g_timeout_add_seconds(
          60,
          +[](gpointer) -> gboolean {
            std::cerr << "the run did not end within a minute\n";
            end_process(99);
          },
          nullptr);
    });
    end_after_run(app_.run(config_));
  }

  // Main thread.
  void bring_end(End end) {
    switch (end) {
      case End::close_request:
        return close_window_now();
      case End::command_exit:
        // From a worker, as the command's task asks.
        return std::thread([this] { app_.app_handle().exit(0); }).join();
      case End::page_lost_twice:
        return kill_web_processes();
    }
  }

  void close_window_now() {
    GtkWindow* window = app_.window()->gtk_window();
    if (window == nullptr) return;
    const Moment moment = GetParam().moment;
    if (moment == Moment::call_arrives || moment == Moment::chooser_realized) {
      deliver_close_request(window);
    } else {
      send_close_request(window);
    }
  }

  // Asks over the chooser the way GTK's chooser asks: a modal message dialog kept above it and
  // destroyed with it, run in gtk_dialog_run's loop and destroyed by its runner afterwards.
  static void confirm_over_the_chooser() {
    auto choosers = open_choosers();
    if (choosers.empty()) return;
    GtkWidget* dialog = gtk_message_dialog_new(
        GTK_WINDOW(choosers[0]),
        static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        GTK_MESSAGE_QUESTION, GTK_BUTTONS_YES_NO, "Use this folder?");
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
  }

  // The page that came back opens its own chooser, so that its end too comes with one open.
  static void on_page_back(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
    auto* test = static_cast<EndWithChooserOpen*>(self);
    if (event != WEBKIT_LOAD_FINISHED || ++test->loads_ != 2) return;
    webkit_web_view_call_async_javascript_function(
        view, "window.__GREYHOLLOWS__.invoke('pick_folder');", -1, nullptr, nullptr, nullptr,
        nullptr, nullptr, nullptr);
  }

  int loads_ = 0;
};

TEST_P(EndWithChooserOpen, ClosesTheChooserAnswersItsCallAndEndsAtOnceWithItsCode) {
  const EndCase& c = GetParam();
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::vector<::testing::Matcher<const std::string&>> reported;
  for (const std::string& text : c.reported) reported.push_back(::testing::HasSubstr(text));
  EXPECT_EXIT(run_to_the_end(c), ::testing::ExitedWithCode(c.exit_code),
              ::testing::AllOfArray(reported));
}

const std::string kAnsweredNull = "pick_folder answered null";

INSTANTIATE_TEST_SUITE_P(
    Ends, EndWithChooserOpen,
    ::testing::Values(EndCase{"CloseRequestAsTheCallArrives",
                              End::close_request,
                              Moment::call_arrives,
                              0,
                              {kAnsweredNull}},
                      EndCase{"CloseRequestWhileTheChooserIsShown",
                              End::close_request,
                              Moment::chooser_realized,
                              0,
                              {kAnsweredNull}},
                      EndCase{"CloseRequestOnceTheChooserIsOnScreen",
                              End::close_request,
                              Moment::chooser_mapped,
                              0,
                              {kAnsweredNull}},
                      EndCase{"GameStartOrUpdateHandover",
                              End::command_exit,
                              Moment::chooser_mapped,
                              0,
                              {kAnsweredNull}},
                      EndCase{"PageLostTwice",
                              End::page_lost_twice,
                              Moment::chooser_mapped,
                              kFatalExitCode,
                              {kAnsweredNull,
                               "error while running the application: the page's web process "
                               "ended twice: it crashed or was ended"}},
                      EndCase{"GameStartUnderAConfirmationOverTheChooser",
                              End::command_exit,
                              Moment::confirmation_shown,
                              0,
                              {kAnsweredNull}},
                      EndCase{"CloseRequestUnderAConfirmationOverTheChooser",
                              End::close_request,
                              Moment::confirmation_shown,
                              0,
                              {kAnsweredNull}}),
    [](const auto& info) { return info.param.name; });

// How the page that opened the chooser goes away while the window stays.
enum class PageLoss { web_process_killed, page_reloads_itself };

class ChooserOfALostPage : public FolderPickerTest, public ::testing::WithParamInterface<PageLoss> {
 protected:
  // The page that comes back picks a folder; its answer ends the run.
  static void on_page_back(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
    auto* test = static_cast<ChooserOfALostPage*>(self);
    if (event != WEBKIT_LOAD_FINISHED || ++test->loads_ != 2) return;
    webkit_web_view_call_async_javascript_function(
        view, "return await window.__GREYHOLLOWS__.invoke('pick_folder').catch((e) => ({ e }));",
        -1, nullptr, nullptr, nullptr, test->body_cancel_.get(), on_second_answer, test);
  }

  static void on_second_answer(GObject* view, GAsyncResult* result, gpointer self) {
    GObjectPtr<JSCValue> value(webkit_web_view_call_async_javascript_function_finish(
        WEBKIT_WEB_VIEW(view), result, nullptr));
    if (!value) return;
    auto* test = static_cast<ChooserOfALostPage*>(self);
    GCharPtr text(jsc_value_to_json(value.get(), 0));
    test->second_answer_ = json::parse(text ? text.get() : "null");
    test->app_.app_handle().exit(0);
  }

  int loads_ = 0;
  json second_answer_;
};

TEST_P(ChooserOfALostPage, IsClosedAndThePageThatComesBackOpensItsOwn) {
  const std::string folder = make_folder("Grey Hollows");
  std::vector<std::string> answers;  // in answering order
  int calls = 0;
  use_launcher_commands([&](Invocation& call) {
    if (call.command != "pick_folder") return;
    call.respond = [&answers, respond = std::move(call.respond)](CommandAnswer answer) {
      answers.push_back(answer ? answer->dump() : answer.error());
      respond(std::move(answer));
    };
    // Runs once the call has returned to the loop.
    post_to_main_loop([&, first = ++calls == 1] {
      if (!first) {
        for (GtkDialog* chooser : open_choosers()) choose(chooser, folder);
      } else if (GetParam() == PageLoss::web_process_killed) {
        kill_web_processes();
      } else {
        webkit_web_view_evaluate_javascript(app_.window()->web_view(), "location.reload()", -1,
                                            nullptr, nullptr, nullptr, nullptr, nullptr);
      }
    });
  });
  app_.set_setup_hook([this](AppHandle&) {
    g_signal_connect(app_.window()->web_view(), "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(app_.window()->web_view(), "load-changed", G_CALLBACK(on_page_back), this);
    limit_run_time();
  });
  body_ = pick_script(1);
  end_after_body_ = false;
  auto code = app_.run(config_);
  ASSERT_TRUE(code.ok()) << code.error();
  EXPECT_EQ(*code, 0);
  EXPECT_EQ(answers, (std::vector<std::string>{"null", json(folder).dump()}));
  EXPECT_EQ(second_answer_, json(folder));
  EXPECT_TRUE(open_choosers(true).empty());
}

INSTANTIATE_TEST_SUITE_P(Losses, ChooserOfALostPage,
                         ::testing::Values(PageLoss::web_process_killed,
                                           PageLoss::page_reloads_itself),
                         [](const auto& info) {
                           return info.param == PageLoss::web_process_killed ? "WebProcessKilled"
                                                                             : "PageReloadsItself";
                         });

}  // namespace
}  // namespace launcher
