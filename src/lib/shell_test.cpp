// The shell on the headless backend: start-up in a data folder, the
// first-run gate, the run record across runs, second launches, the
// dispatcher and the guard.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <map>
#include <memory>

#include "platform/credstore/memory_store.h"
#include "platform/facilities/deep_link.h"
#include "platform/facilities/page_scripts.h"
#include "platform/fs/fs.h"
#include "platform/fs/test_dir.h"
#include "platform/host/headless/headless_session.h"
#include "platform/host/ipc.h"
#include "contract/command_table.h"
#include "src/tab_model/browser_state.h"
#include "src/dispatch/dispatcher.h"
#include "src/dispatch/guard.h"
#include "src/lib/pending_update.h"
#include "src/lib/run.h"
#include "tests/support/desktop_environment.h"

namespace parvello {
namespace {

using host::headless::HeadlessSession;
using host::headless::SessionOptions;

// The line for a start that learns nothing from run.json, whether the file is missing or cannot be
// understood.
constexpr const char* kUnknownStart = "[RUN] previous run: Unknown (version unknown)";
// The notes `setup_app` logs in its step 11, in that order. The second entry is two adjacent
// literals that the compiler joins, so the array has three elements.
constexpr const char* kFixedLines[] = {
    "[PERMISSION] engine support: OriginAware (this platform)",
    "[USER-AGENT] content webviews present: Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, "
    "like Gecko) Chrome/102.0.5005.177 Safari/537.36 Edg/102.0.5005.177 Parvello/1.0.0-preview.13",
    "[PASSKEY] support: no entitlement gate on this platform (WebView2 is Chromium); unverified here",
};
constexpr const char* kNoSitePermissions = "[PERMISSION] loaded 0 site(s) from the permission store";
constexpr const char* kMainRegistered = "[WINDOW] main window registered: kind=Main profile=default";

// Registered while the namespace's variables are initialised, so it is in place before the tests
// run. The framework takes ownership of the environment and deletes it.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new testing::DesktopEnvironment);

// One browser on the headless backend. The session is declared after the runtime folder and so is
// destroyed first: the folder is still there while the application shuts down.
struct App {
  fs::testing::TestDir runtime;
  std::unique_ptr<HeadlessSession> session;

  // Each App has a runtime folder of its own, as starts by two users'
  // sessions (or another $XDG_RUNTIME_DIR) have.
  explicit App(const std::filesystem::path& data_dir, std::vector<std::string> launch_args = {},
               std::chrono::milliseconds patience = std::chrono::milliseconds(5000),
               std::vector<host::Plugin> plugins = {}) {
    SessionOptions options;
    options.data_dir = data_dir;
    options.launch_args = std::move(launch_args);
    auto runtime_dir = runtime.path();
    // The session is given a function that makes the builder from the launch it is handed. Its
    // captures are copies, so it does not depend on the constructor's arguments still being alive
    // when it runs.
    session = std::make_unique<HeadlessSession>(
        [runtime_dir, patience, plugins](const host::LaunchContext& launch) {
          ShellOptions shell;
          shell.runtime_dir = runtime_dir;
          shell.hand_over_patience = patience;
          auto builder = make_app_builder(launch, shell);
          if (builder) {
            for (const auto& plugin : plugins) builder->plugin(plugin);
          }
          // The sign-in reads deep links against a store of the test's own.
          if (builder) {
            builder->manage<std::shared_ptr<credstore::Backend>>(std::make_shared<credstore::MemoryStore>());
          }
          // A builder that could not be made is returned as it is, with its error. The test of a
          // second start on a folder in use reads that text from `start`.
          return builder;
        },
        options);
  }
  host::Result<> start() { return session->start(); }
  host::Result<> start(HeadlessSession::StartOptions options) { return session->start(std::move(options)); }
  // For commands that answer without outside help. One still waiting fails the test and yields the
  // error "waiting", so the caller can go on without reading an empty result. A command expected
  // to wait goes through `session->invoke` instead.
  host::CommandResult call(const std::string& webview, const std::string& command,
                           json::Value args = json::Value(json::Object()), std::optional<std::string> origin = {}) {
    auto c = session->invoke(webview, command, args, std::move(origin));
    EXPECT_TRUE(c.result) << command << " is still waiting";
    return c.result.value_or(host::CommandResult(std::unexpected(std::string("waiting"))));
  }
  const host::headless::WindowState* window(const std::string& label) { return session->backend().window(label); }
  // Names of the events sent since they were last taken, in order. Taking them empties the record,
  // so tests call `take_events` first to drop what the start sent and then count exactly.
  std::vector<std::string> event_names() {
    std::vector<std::string> names;
    auto events = session->take_events();
    for (const auto& e : *events.as_array()) names.push_back(*e["event"].as_string());
    return names;
  }
};

// An unreadable file gives a marker rather than an empty string, so a comparison with expected
// contents fails with a readable text.
std::string file(const std::filesystem::path& p) { return fs::read_file(p).value_or("<missing>"); }

// The whole first run: an empty folder opens `setup` over a hidden `main`, and completing the
// setup shows `main` and stores the flag.
TEST(Shell, FreshDataFolderOpensSetupAndCompletingItShowsMain) {
  fs::testing::TestDir data;
  App app(data.path());
  ASSERT_TRUE(app.start());
  // The tool's filter-list host refuses at once (no "filterLists" endpoint):
  // the first refresh keeps the (missing) cached lists.
  std::vector<std::string> expected{kUnknownStart, kNoSitePermissions, kFixedLines[0], kFixedLines[1], kFixedLines[2], kMainRegistered,
                                    "Velmoray: could not refresh easylist; no cached copy, next try in an hour",
                                    "Velmoray: could not refresh easyprivacy; no cached copy, next try in an hour"};
  // The whole log is compared, so an extra line or a changed order in `setup_app` fails here. The
  // run record comes before the site permissions, then the fixed notes, then the window's
  // registration.
  EXPECT_EQ(app.session->take_log(), expected);
  // The record already says "unclean" while the browser runs, so a crash needs no write of its
  // own. `version` is null because no earlier run is known.
  EXPECT_EQ(file(data.path() / "run.json"),
            R"({"outcome":"unclean","version":null,"started_version":"1.0.0-preview.13"})");

  const auto* setup = app.window("setup");
  ASSERT_NE(setup, nullptr);
  EXPECT_TRUE(setup->visible);
  EXPECT_TRUE(setup->decorations);
  EXPECT_EQ(setup->title, "Welcome to Parvello");
  EXPECT_EQ(setup->size, (host::LogicalSize{900, 660}));
  EXPECT_EQ(setup->min_size, (host::LogicalSize{760, 600}));
  // (1920 - 900) / 2 = 510 across and (1080 - 660) / 2 = 210 down.
  EXPECT_EQ(setup->position, (host::PhysicalPosition{510, 210}));  // centred on the 1920 x 1080 monitor
  ASSERT_NE(app.window("main"), nullptr);
  // `main` exists from the start, since `setup_app` aborts without it; the first-run gate only
  // leaves it hidden.
  EXPECT_FALSE(app.window("main")->visible);
  EXPECT_FALSE(app.window("main")->decorations);

  EXPECT_EQ(app.call("setup", "bui_complete"), host::CommandResult(json::Value(false)));
  // Drops the events of the start, so that the two "bui-completed" counted below come from the
  // completion alone.
  app.session->take_events();
  EXPECT_EQ(app.call("setup", "complete_bui"), host::CommandResult(json::Value()));
  EXPECT_TRUE(app.window("main")->visible);
  EXPECT_TRUE(app.window("main")->focused);
  EXPECT_EQ(app.window("setup"), nullptr);
  // Once from the command, once from the window's destruction.
  EXPECT_EQ(app.event_names(), (std::vector<std::string>{"bui-completed", "bui-completed"}));
  auto settings = json::parse(file(data.path() / "settings.json"));
  ASSERT_TRUE(settings);
  EXPECT_EQ((*settings)["bui_complete"], json::Value(true));
  // The running browser answers with the new value too, not only the file.
  EXPECT_EQ(app.call("main", "bui_complete"), host::CommandResult(json::Value(true)));
}

TEST(Shell, ClosingSetupWithItsCloseButtonEndsTheSetupToo) {
  fs::testing::TestDir data;
  App app(data.path());
  ASSERT_TRUE(app.start());
  app.session->take_events();
  // Plays the window being destroyed from outside, without the `complete_bui` command. The single
  // event below is the one from the destruction; the command's own is absent.
  ASSERT_TRUE(app.session->engine(json::parse(R"({"op":"engine","window":"setup","event":"destroyed"})").value()));
  EXPECT_EQ(app.event_names(), std::vector<std::string>{"bui-completed"});
  EXPECT_TRUE(app.window("main")->visible);
  EXPECT_TRUE(app.window("main")->focused);
  // Closing the window counts as completing the setup, so the next start does not open it again.
  EXPECT_EQ((*json::parse(file(data.path() / "settings.json")))["bui_complete"], json::Value(true));
}

TEST(Shell, FolderWithDataButNoFlagShowsMainAtOnceAndKeepsOtherSettings) {
  fs::testing::TestDir data;
  // An existing settings.json is enough to make the profile not fresh, so the missing flag is
  // taken as true.
  ASSERT_TRUE(fs::write_file_bytes(data.path() / "settings.json", R"({"search_engine":"bing"})"));
  App app(data.path());
  ASSERT_TRUE(app.start());
  EXPECT_EQ(app.window("setup"), nullptr);
  EXPECT_TRUE(app.window("main")->visible);
  // Shown but not focused, unlike after the setup, where completing it also brings the focus to
  // `main`.
  EXPECT_FALSE(app.window("main")->focused);
  auto settings = json::parse(file(data.path() / "settings.json"));
  ASSERT_TRUE(settings);
  EXPECT_EQ((*settings)["bui_complete"], json::Value(true));
  // The save that added the flag rewrote the whole file, and the setting that was there before
  // must come through it.
  EXPECT_EQ((*settings)["search_engine"], json::Value("bing"));
}

TEST(Shell, DamagedSettingsAreKeptAsideNotLost) {
  fs::testing::TestDir data;
  ASSERT_TRUE(fs::write_file_bytes(data.path() / "settings.json", "{not json"));
  App app(data.path());
  ASSERT_TRUE(app.start());
  EXPECT_TRUE(app.window("main")->visible);  // the folder holds data, so the flag counts as set
  int kept = 0;
  // The kept copy ends in the time of the save, so it is found by its prefix. It must hold the
  // damaged bytes unchanged.
  for (const auto& entry : std::filesystem::directory_iterator(data.path())) {
    if (entry.path().filename().string().starts_with("settings.json.corrupt-")) {
      ++kept;
      EXPECT_EQ(file(entry.path()), "{not json");
    }
  }
  // Exactly one: later saves of the same start write settings.json again and must not set another
  // copy aside.
  EXPECT_EQ(kept, 1);
}

TEST(Shell, OrderlyExitWritesCleanAndTheNextStartReportsIt) {
  fs::testing::TestDir data;
  {
    // The inner block destroys the first application before `next` starts. Otherwise the folder
    // would still be locked and the second start would be refused.
    App app(data.path());
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.session->exit(0));
  }
  // Only the outcome differs from the record written at the start; `started_version` is the
  // version that ran.
  EXPECT_EQ(file(data.path() / "run.json"),
            R"({"outcome":"clean","version":null,"started_version":"1.0.0-preview.13"})");
  auto window_state = json::parse(file(data.path() / ".window-state.json"));
  ASSERT_TRUE(window_state) << file(data.path() / ".window-state.json");
  ASSERT_TRUE(window_state);
  // The size `main` had at the exit, written to the window-state file under the window's label.
  EXPECT_EQ((*window_state)["main"]["width"], json::Value(1100));
  EXPECT_EQ((*window_state)["main"]["height"], json::Value(720));

  App next(data.path());
  ASSERT_TRUE(next.start());
  auto log = next.session->take_log();
  ASSERT_FALSE(log.empty());
  // The version reported is the earlier record's `started_version`, as its `version` was null. The
  // line is the first in the log because nothing before it in `setup_app` had anything to report.
  EXPECT_EQ(log[0], "[RUN] previous run: Clean (version 1.0.0-preview.13)");
  // The orderly exit destroyed `setup`, which completed the first run.
  EXPECT_EQ(next.window("setup"), nullptr);
  auto answer = next.call("main", "previous_run");
  EXPECT_TRUE(answer) << answer.error();
  EXPECT_EQ(answer,
            host::CommandResult(*json::parse(R"({"outcome":"clean","version":"1.0.0-preview.13"})")));
  // The new run has written its own record over the clean one: unclean again, with the previous
  // run's version now in `version` and its own in `started_version`.
  EXPECT_EQ(file(data.path() / "run.json"),
            R"({"outcome":"unclean","version":"1.0.0-preview.13","started_version":"1.0.0-preview.13"})");
}

TEST(Shell, DamagedRunAndWindowStateFilesNeverStopTheStart) {
  // An empty file, valid JSON behind a byte order mark, an outcome in the wrong case, JSON that
  // breaks off and a byte that is not UTF-8. The second and third are near misses that must not be
  // read as a clean exit.
  for (const char* bytes : {"", "\xEF\xBB\xBF{\"outcome\":\"clean\"}", "{\"outcome\":\"CLEAN\"}", "[[[", "\xFF"}) {
    fs::testing::TestDir data;
    ASSERT_TRUE(fs::write_file_bytes(data.path() / "run.json", bytes));
    ASSERT_TRUE(fs::write_file_bytes(data.path() / ".window-state.json", bytes));
    App app(data.path());
    ASSERT_TRUE(app.start());
    auto log = app.session->take_log();
    // Only the presence of the line is checked, not its place, since the damaged files may cause
    // lines of their own.
    EXPECT_NE(std::find(log.begin(), log.end(), kUnknownStart), log.end()) << bytes;
    EXPECT_EQ(app.call("main", "previous_run"),
              host::CommandResult(*json::parse(R"({"outcome":"unknown","version":null})")));
  }
}

TEST(Shell, SecondLaunchDeliversItsDeepLinkAndBringsMainForward) {
  fs::testing::TestDir data;
  // With the flag set no setup window opens, so `main` is the window that a later launch brings
  // forward.
  ASSERT_TRUE(fs::write_file_bytes(data.path() / "settings.json", R"({"bui_complete":true})"));
  App app(data.path(), {"parvello://auth/callback?code=c&state=s"});
  ASSERT_TRUE(app.start());
  auto host = app.session->host();
  // The link given on this launch's own command line is already the current one, before any second
  // launch.
  EXPECT_EQ(facilities::current_deep_links(host), std::vector<std::string>{"parvello://auth/callback?code=c&state=s"});
  app.session->take_events();

  // Each case is the argument list of a later launch, program name first, with the events it must
  // cause. Only a list of exactly one link in the browser's own scheme is delivered: a plain
  // start, a web address and a link followed by another argument send nothing, yet all four bring
  // `main` forward.
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> events;
  } cases[] = {
      // The sign-in takes the link and, with no sign-in pending, reports it expired.
      {{"parvello", "parvello://auth/callback?code=d"}, {"deep-link://new-url", "corvanta-id-auth-result"}},
      {{"parvello"}, {}},
      {{"parvello", "https://example.com/"}, {}},
      {{"parvello", "parvello://auth/callback", "extra"}, {}},
  };
  for (const auto& c : cases) {
    // `main` is hidden before each case, so that the visible and focused checks below prove what
    // this launch did and not what an earlier one left.
    ASSERT_TRUE(host.post_to_main_thread([&] {
      (void)host.find_window("main")->hide();
    }));
    app.session->settle();
    on_second_instance(host, c.args, "/");
    // Lets the posted work finish before the window and the events are looked at.
    app.session->settle();
    EXPECT_TRUE(app.window("main")->visible);
    EXPECT_TRUE(app.window("main")->focused);
    auto events = app.session->take_events();
    std::vector<std::string> names;
    for (const auto& e : *events.as_array()) names.push_back(*e["event"].as_string());
    EXPECT_EQ(names, c.events);
    if (!c.events.empty()) {
      EXPECT_EQ(json::write((*events.as_array())[0]["payload"]), R"(["parvello://auth/callback?code=d"])");
    }
  }
  // The accepted link replaced the one of the first launch, and the three later cases left it in
  // place.
  EXPECT_EQ(facilities::current_deep_links(host), std::vector<std::string>{"parvello://auth/callback?code=d"});
}

TEST(Shell, DispatcherAnswersKnownNamesAndFrameworkTextsForTheRest) {
  fs::testing::TestDir data;
  App app(data.path());
  ASSERT_TRUE(app.start());
  // Names are matched exactly: another case, a hyphen for the underscore or a trailing space makes
  // an unknown command. The text repeats the name as it came, which is why one expected error has
  // two spaces. A known command from a foreign origin gets the same text as an unknown one.
  struct Case {
    std::string webview;
    std::string command;
    std::optional<std::string> origin;
    std::string error;  // empty: answered
  } cases[] = {
      {"main", "previous_run", {}, ""},
      {"main", "Get_tabs", {}, "Command Get_tabs not allowed by ACL"},
      {"main", "get-tabs", {}, "Command get-tabs not allowed by ACL"},
      {"main", "previous_run ", {}, "Command previous_run  not allowed by ACL"},
      {"main", "previous_run", "https://example.com", "Command previous_run not allowed by ACL"},
      {"main", "plugin:window|set_title", {}, "Command plugin:window|set_title not allowed by ACL"},
  };
  for (const auto& c : cases) {
    auto result = app.call(c.webview, c.command, json::Value(json::Object()), c.origin);
    if (c.error.empty()) {
      EXPECT_TRUE(result) << c.command;
    } else {
      ASSERT_FALSE(result) << c.command;
      EXPECT_EQ(result.error(), c.error);
    }
  }
}

// An async command decodes in its task and answers the argument failure.
TEST(Shell, AsyncCommandsAnswerTheirArgumentFailures) {
  fs::testing::TestDir data;
  App app(data.path());
  ASSERT_TRUE(app.start());
  auto answer = app.call("main", "create_tab", *json::parse(R"({"url":5})"));
  ASSERT_FALSE(answer);
  // Only the start of the text is fixed here: it names the argument and the command, and the
  // decoder's own words follow.
  EXPECT_TRUE(answer.error().starts_with("invalid args `url` for command `create_tab`: ")) << answer.error();
}

// The guard is asked with the calling webview's label and its window's label, and true means the
// caller is refused. On a fresh folder `setup` is open as well, which gives the test a real window
// that is not a browser window.
TEST(Shell, GuardAdmitsOnlyTheChromeOfRegisteredBrowserWindows) {
  fs::testing::TestDir data;
  App app(data.path());
  ASSERT_TRUE(app.start());
  auto host = app.session->host();
  EXPECT_FALSE(caller_outside_browser_ui(host, "main", "main"));
  EXPECT_TRUE(caller_outside_browser_ui(host, "setup", "setup"));
  // A page's webview inside a browser window is outside the interface, although its window is
  // registered.
  EXPECT_TRUE(caller_outside_browser_ui(host, "tab-1", "main"));
  EXPECT_TRUE(caller_outside_browser_ui(host, "window-3", "window-3"));
  EXPECT_TRUE(caller_outside_browser_ui(host, "main", "window-3"));
  auto state = host.try_state<BrowserState>();
  ASSERT_TRUE(state);
  state->window_manager.with([&](WindowManager& wm) {
    // `setup` is open but not listed: only browser windows are registered, which is why the guard
    // refused it above.
    ASSERT_EQ(wm.windows.size(), 1u);
    EXPECT_EQ(wm.windows[0].label, "main");
    EXPECT_EQ(wm.windows[0].profile.value, "default");
    EXPECT_EQ(wm.windows[0].session.value, "default-normal");
    EXPECT_EQ(wm.window_counter, 2u);
    ASSERT_NE(wm.find_profile(ProfileId{"default"}), nullptr);
    EXPECT_EQ(wm.find_profile(ProfileId{"default"})->directory, data.path() / "profiles" / "default");
    // Registering the label is all that changes between the two checks of "window-3": the guard
    // goes by the window manager's list.
    wm.insert("window-3", SessionId{"default-normal"},
              WindowRequest{ProfileId{"default"}, std::nullopt, false, WindowKind::Normal});
  });
  EXPECT_FALSE(caller_outside_browser_ui(host, "window-3", "window-3"));
}

TEST(Shell, VaultDefaultAutoLockAnswersOnlyTheBrowserInterface) {
  fs::testing::TestDir data;
  App app(data.path());
  ASSERT_TRUE(app.start());
  // The 5 is `kVaultDefaultAutoLockMinutes`, answered as a plain number.
  EXPECT_EQ(app.call("main", "vault_default_auto_lock"), host::CommandResult(json::Value(5)));
  EXPECT_EQ(app.call("setup", "vault_default_auto_lock"),
            host::CommandResult(std::unexpected(std::string(kOwnInterfaceOnly))));
}

// Arguments that decode for the command, made from its row, so that a
// refusal can only come from the access check or the guard.
json::Value valid_args(const CommandSpec& spec) {
  // Built from the row's own argument list, so a command with new or changed arguments needs no
  // change here.
  json::Object args;
  for (const CommandArg& arg : spec.args) {
    // Starts as null, which is what the optional types below keep. Their keys are still sent, with
    // null as the value.
    json::Value value;
    // There is no default case: an argument type added later stays null until it is given a value
    // here.
    switch (arg.type) {
      case ArgType::Text:
      case ArgType::TypedText:
      case ArgType::StoredAddress: value = json::Value("x"); break;
      case ArgType::Boolean: value = json::Value(true); break;
      case ArgType::U64:
      case ArgType::Index:
      case ArgType::U32: value = json::Value(1); break;
      case ArgType::Number: value = json::Value(1.0); break;
      case ArgType::OptionalText:
      case ArgType::OptionalU64:
      case ArgType::OptionalBoolean:
      case ArgType::OptionalTypedText: break;  // null
      // The first listed choice is as good as another, but the row must list at least one, as
      // `front` of an empty list is undefined.
      case ArgType::OneOf: value = json::Value(std::string(arg.choices.front())); break;
    }
    args.set(std::string(arg.key), std::move(value));
  }
  return json::Value(std::move(args));
}

// Whether each named command's row runs the guard, the row found as the
// dispatcher finds it for a handler (a name outside the table does not compile).
template <CommandName... Names>
std::vector<std::pair<std::string_view, bool>> guarded_rows() {
  // Expands to one name and flag pair for each template argument, in the order given.
  return {{Names.view(), dispatch_detail::spec_of<Names>().guarded}...};
}

// The commands that hand out or change what only the browser's own interface
// may see (the account, the vault, the per-tab blocking counts): each must stay
// guarded in the table, which is what the refusal test below walks.
TEST(Shell, TheCommandsOfTheAccountTheVaultAndTheBlockingCountsAreGuarded) {
  // Names the commands one by one on purpose of the check: the refusal test walks only the rows
  // that are marked guarded, so a row that lost its mark would drop out of it unnoticed and is
  // caught here instead.
  const auto must_be_guarded =
      guarded_rows<"velmoray_activity", "account_status", "open_corvanta_id_home", "sign_out", "vault_add_item",
                   "vault_begin_enrollment", "vault_default_auto_lock", "vault_lock", "vault_matches",
                   "vault_open_home", "vault_poll_enrollment", "vault_restart_enrollment", "vault_reveal",
                   "vault_search", "vault_set_auto_lock", "vault_snapshot", "vault_sync", "vault_touch",
                   "vault_unlock">();
  for (const auto& [name, guarded] : must_be_guarded) EXPECT_TRUE(guarded) << name << " is not guarded";
  // Signing in is not guarded: the first-run flow offers it.
  for (const auto& [name, guarded] : guarded_rows<"begin_login", "cancel_login">()) EXPECT_FALSE(guarded) << name;
}

// Every guarded row of the command table, called with arguments that decode,
// is refused to the first-run window's page (by the guard), to a web page in
// a content webview and to a chrome webview showing a foreign page (by the
// access check), and the command does nothing. A new guarded row is covered
// here without a new case.
TEST(Shell, EveryGuardedCommandRefusesCallersOutsideTheBrowserInterface) {
  fs::testing::TestDir data;
  App app(data.path());
  ASSERT_TRUE(app.start());
  // The first caller below is the setup window's page, so the folder has to be fresh.
  ASSERT_NE(app.window("setup"), nullptr);
  // Opens a real content webview to call from. The id in the answer is also the webview's label.
  auto tab = app.call("main", "create_tab", *json::parse(R"({"url":"https://page.example/"})"));
  ASSERT_TRUE(tab && (*tab)["id"].as_string()) << (tab ? json::write(*tab) : tab.error());
  const std::string content = *(*tab)["id"].as_string();
  ASSERT_NE(content, "main");
  // The state before the calls: the settings file is kept for comparison, and the events and calls
  // recorded so far are dropped, so whatever is found at the end came from a refused command.
  const auto settings_before = file(data.path() / "settings.json");
  app.session->take_events();
  app.session->take_calls();

  struct Caller {
    const char* who;
    std::string webview;
    std::optional<std::string> origin;
    // The two checks answer with different texts. The setup window passes the access check and is
    // stopped by the guard; the other two never get as far as the guard.
    bool by_the_guard;  // else by the access check
  };
  const Caller callers[] = {
      {"the first-run window", "setup", std::nullopt, true},
      {"a web page in a content webview", content, std::nullopt, false},
      {"a chrome webview on a foreign page", "main", std::string("https://evil.example"), false},
  };
  int guarded = 0;
  for (const CommandSpec& spec : command_table()) {
    if (!spec.guarded) continue;
    ++guarded;
    const json::Value args = valid_args(spec);
    for (const Caller& caller : callers) {
      SCOPED_TRACE(std::string(spec.name) + " from " + caller.who);
      // Invoked directly rather than through `call`, so that a command that waits stops the test
      // here with the row and the caller named.
      auto call = app.session->invoke(caller.webview, std::string(spec.name), args, caller.origin);
      // Refused at once: nothing waits for the network, a dialog or a page.
      ASSERT_TRUE(call.result) << "still waiting";
      const std::string expected =
          caller.by_the_guard ? std::string(kOwnInterfaceOnly) : host::not_allowed_text(spec.name);
      // The outer value says whether there is an answer yet, the inner one whether it succeeded. A
      // command that did answer is written out, so a failure shows what was given away.
      const std::string answered = *call.result ? "answered " + json::write(**call.result) : call.result->error();
      EXPECT_EQ(answered, expected);
    }
  }
  // Keeps the loop from passing on a table with few or no guarded rows. The list in the previous
  // test has 19 names.
  EXPECT_GE(guarded, 19);
  // Nothing happened: no event, no window or webview call, no file changed.
  EXPECT_EQ(app.session->take_events(), json::Value(json::Array()));
  json::Array calls;
  const json::Value recorded = app.session->take_calls();
  for (const auto& c : *recorded.as_array()) {
    // Entries marked "page-call" are left out of the comparison; any other recorded call means a
    // refused command reached a window or webview.
    if (c["op"] != json::Value("page-call")) calls.push_back(c);
  }
  EXPECT_EQ(json::Value(calls), json::Value(json::Array())) << json::write(json::Value(calls));
  EXPECT_EQ(file(data.path() / "settings.json"), settings_before);
}

// One command that succeeds and two refused for their arguments, to show that a refusal leaves
// both the store and the event record as they were.
TEST(Shell, StoreCommandsDecodeTheirArgumentsAndSendTheirEvents) {
  fs::testing::TestDir data;
  App app(data.path());
  ASSERT_TRUE(app.start());
  app.session->take_events();
  auto set = app.call("main", "set_search_engine", *json::parse(R"({"engine":"bing"})"));
  ASSERT_TRUE(set) << set.error();
  // The answer spells the member `searchEngine`, while settings.json has it as `search_engine`.
  EXPECT_EQ((*set)["searchEngine"], json::Value("bing"));
  EXPECT_EQ(app.event_names(), std::vector<std::string>{"settings-changed"});

  auto missing = app.call("main", "remove_visit", *json::parse(R"({"url":"https://a.example/"})"));
  ASSERT_FALSE(missing);
  // The `url` was given, so the text names the other key, the first one that could not be read.
  EXPECT_EQ(missing.error(),
            "invalid args `visitedAt` for command `remove_visit`: command remove_visit missing required key visitedAt");
  // Digits in a string are not taken as a number: "12" is refused rather than converted.
  auto wrong = app.call("main", "clear_history_since", *json::parse(R"({"since":"12"})"));
  ASSERT_FALSE(wrong);
  EXPECT_TRUE(wrong.error().starts_with("invalid args `since` for command `clear_history_since`: ")) << wrong.error();
  EXPECT_EQ(app.call("main", "get_history"), host::CommandResult(json::Value(json::Array())));
  // `event_names` emptied the record after the first command, so nothing has been sent since, by
  // the refused calls or by reading the history.
  EXPECT_TRUE(app.event_names().empty());
}

// The dialog's answer is queued before each call, so `pick_download_dir` finds it at once and
// `call` does not see a waiting command.
TEST(Shell, TheDownloadFolderIsChosenInAFolderDialogAndForgottenAgain) {
  fs::testing::TestDir data;
  App app(data.path());
  ASSERT_TRUE(app.start());
  app.session->take_events();
  EXPECT_EQ(app.call("main", "get_download_dir"), host::CommandResult(json::Value()));
  // A cancelled dialog answers the current folder: none yet.
  app.session->backend().queue_dialog_answer(std::nullopt);
  EXPECT_EQ(app.call("main", "pick_download_dir"), host::CommandResult(json::Value()));
  app.session->backend().queue_dialog_answer(std::vector<std::filesystem::path>{"/srv/incoming"});
  EXPECT_EQ(app.call("main", "pick_download_dir"), host::CommandResult(json::Value("/srv/incoming")));
  EXPECT_EQ((*json::parse(file(data.path() / "settings.json")))["download_dir"], json::Value("/srv/incoming"));
  // Cancelling once a folder is chosen keeps that folder, both in the answer and in the settings.
  app.session->backend().queue_dialog_answer(std::nullopt);
  EXPECT_EQ(app.call("main", "pick_download_dir"), host::CommandResult(json::Value("/srv/incoming")));
  EXPECT_EQ(app.call("main", "clear_download_dir"), host::CommandResult(json::Value()));
  EXPECT_EQ(app.call("main", "get_download_dir"), host::CommandResult(json::Value()));
  // After the clearing the member reads as null, the same as when no folder was ever chosen.
  EXPECT_EQ((*json::parse(file(data.path() / "settings.json")))["download_dir"], json::Value());
  // None of these calls sends an event, unlike `set_search_engine`, which announces the changed
  // settings.
  EXPECT_TRUE(app.event_names().empty());
}

TEST(Shell, AFolderDialogDroppedAtExitStillAnswersTheCall) {
  fs::testing::TestDir data;
  App app(data.path());
  ASSERT_TRUE(app.start());
  // No answer is queued here, so the dialog stays open and the command keeps waiting. That rules
  // out `call`, which fails on a waiting command.
  auto call = app.session->invoke("main", "pick_download_dir", json::Value(json::Object()));
  ASSERT_FALSE(call.result) << "the dialog waits";
  ASSERT_EQ(app.session->backend().dialogs_waiting(), 1u);
  ASSERT_TRUE(app.session->exit());
  // The answer arrives during the exit, so it is looked up by the call's id; `call.result` was
  // filled when the call was made. The page gets an error, not the null that stands for no folder
  // chosen.
  auto answer = app.session->answer(call.id);
  ASSERT_TRUE(answer);
  EXPECT_EQ(*answer, host::CommandResult(std::unexpected(std::string("the folder picker closed without an answer"))));
}

TEST(Shell, InstalledUpdateIsRecordedInTheSettingsAtStart) {
  fs::testing::TestDir data;
  auto exe = current_exe_path();
  ASSERT_TRUE(exe);
  // The digest of the test program itself, which is also named as the launch's executable below.
  // The record and the running file therefore agree, as after an update that went through.
  auto digest = file_sha256_hex(*exe);
  ASSERT_TRUE(digest);
  std::filesystem::create_directories(data.path() / "updates");
  auto pending = data.path() / "updates" / "download.bin";
  ASSERT_TRUE(fs::write_file_bytes(pending, "x"));
  json::Object record;
  record.set("version", "1.0.1");
  record.set("sha256", *digest);
  // The previous executable named here does not exist, and the start has to finish the update all
  // the same.
  record.set("old_path", "/nonexistent/parvello.old");
  record.set("pending_path", pending.string());
  ASSERT_TRUE(fs::write_file_bytes(data.path() / "updates" / "pending-update.json", json::write(json::Value(record))));
  App app(data.path());
  // The launch names its executable here; without one `setup_app` skips the pending update
  // altogether.
  ASSERT_TRUE(app.start({{}, *exe}));
  auto settings = json::parse(file(data.path() / "settings.json"));
  ASSERT_TRUE(settings);
  EXPECT_EQ((*settings)["update"]["installed_version"], json::Value("1.0.1"));
  EXPECT_EQ((*settings)["update"]["installed_sha256"], json::Value(*digest));
  // The record and the downloaded file go once the settings hold the update, so the next start
  // does not find it pending again. The folder itself stays for later updates.
  EXPECT_FALSE(std::filesystem::exists(data.path() / "updates" / "pending-update.json"));
  EXPECT_FALSE(std::filesystem::exists(pending));
  EXPECT_TRUE(std::filesystem::is_directory(data.path() / "updates"));
}

TEST(Shell, FailedSchemeRegistrationIsLoggedAndTheStartGoesOn) {
  fs::testing::TestDir data;
  // A launch with its own data folder registers the scheme inside it; a file
  // where that folder should be makes the registration fail.
  std::filesystem::create_directories(data.path() / "profile");
  // The registration goes to folders below `desktop` in the data folder, and none can be made
  // below a regular file.
  ASSERT_TRUE(fs::write_file_bytes(data.path() / "profile" / "desktop", "x"));
  App app(data.path() / "profile");
  ASSERT_TRUE(app.start());
  auto log = app.session->take_log();
  ASSERT_GE(log.size(), 2u);
  // Registering the scheme is the first step of `setup_app`, so its failure is logged ahead of the
  // previous run's line. The setup window at the end shows that the later steps still ran.
  EXPECT_TRUE(log[0].starts_with("[CORVANTA-ID] could not register app callback scheme: ")) << log[0];
  EXPECT_EQ(log[1], kUnknownStart);
  EXPECT_NE(app.window("setup"), nullptr);
}

TEST(Shell, FacilityScriptsGoIntoChromeWebviewsOnly) {
  fs::testing::TestDir data;
  App app(data.path());
  ASSERT_TRUE(app.start());
  // Compares whole scripts: each must be present as an entry of its own.
  auto has = [](const std::vector<std::string>& scripts, std::string_view script) {
    return std::find(scripts.begin(), scripts.end(), script) != scripts.end();
  };
  // Both windows of a first run show the browser's own pages; the setup window is there because
  // the folder is fresh.
  for (const char* chrome : {"main", "setup"}) {
    const auto* view = app.session->backend().webview(chrome);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(has(view->init_scripts, facilities::kLinkClickScript)) << chrome;
    EXPECT_TRUE(has(view->init_scripts, facilities::kAlertConfirmScript)) << chrome;
  }
  host::ContentWebviewConfig content;
  content.label = "tab-1";
  content.url = "https://example.com/";
  // Created through the host directly, without a tab in the browser's state, since only the
  // webview's scripts matter here.
  ASSERT_TRUE(app.session->host().create_content_webview("main", content));
  const auto* page = app.session->backend().webview("tab-1");
  ASSERT_NE(page, nullptr);
  EXPECT_FALSE(has(page->init_scripts, facilities::kLinkClickScript));
  EXPECT_FALSE(has(page->init_scripts, facilities::kAlertConfirmScript));
}

// One browser per data folder, wherever it comes from: a named folder, HOME
// or XDG_CONFIG_HOME.
TEST(Shell, TheDataFolderOfALaunch) {
  fs::testing::TestDir data;
  host::LaunchContext named;
  named.data_dir = data.path() / "a";
  EXPECT_EQ(launch_data_folder(named), data.path() / "a");
  host::LaunchContext desktop;
  // With no folder named the launch falls back to the per-user one for the application's
  // identifier.
  EXPECT_EQ(launch_data_folder(desktop), fs::app_data_dir("com.tabrinhold.parvello"));
}

// A start on a data folder another browser writes, from another runtime
// folder (it cannot reach the writer to hand over): it says so, names the
// folder and the writer, and writes nothing; the writer goes on.
TEST(Shell, ASecondStartOnAFolderInUseIsRefusedAndWritesNothing) {
  fs::testing::TestDir data;
  ASSERT_TRUE(fs::write_file_bytes(data.path() / "settings.json", R"({"bui_complete":true})"));
  App first(data.path());
  ASSERT_TRUE(first.start());
  ASSERT_TRUE(first.call("main", "create_tab", *json::parse(R"({"url":"https://kept.test/"})")));
  // Maps the path of each regular file to its contents, so a file added, removed or changed makes
  // two snapshots differ.
  const auto snapshot = [&] {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(data.path())) {
      if (entry.is_regular_file()) files[entry.path().string()] = file(entry.path());
    }
    return files;
  };
  const auto before = snapshot();
  // A short patience, as the hand-over cannot succeed: the second App looks in its own runtime
  // folder, where the first has no socket. With the usual 5000 ms the test would only take longer.
  App second(data.path(), {}, std::chrono::milliseconds(200));
  auto started = second.start();
  ASSERT_FALSE(started);
  // The message gives the folder with links resolved, which can differ from the path the test was
  // given.
  const std::string canonical = std::filesystem::canonical(data.path()).string();
  // Both browsers live in this one test process, so the writer named is the test itself. The
  // reason in parentheses is left open, and only the text on both sides of it is compared.
  EXPECT_TRUE(started.error().starts_with("Parvello is already running with the data folder " + canonical +
                                          " (process " + std::to_string(::getpid()) + "), but it did not take this start ("))
      << started.error();
  EXPECT_TRUE(started.error().ends_with("); this start opened and changed nothing.")) << started.error();
  EXPECT_EQ(snapshot(), before);
  // The writer is untouched and still answers.
  EXPECT_TRUE(first.call("main", "get_tabs"));
}

// The record says "clean" only at the run's very end, after every other
// write of the exit (the window state, the session), and the data folder
// stays locked until then and for as long as the application lives: a crash
// anywhere before leaves "unclean", and no other start writes the folder
// while this one still may.
TEST(Shell, TheRunIsRecordedCleanLastAndTheFolderStaysLockedUntilTheApplicationIsGone) {
  fs::testing::TestDir data;
  ASSERT_TRUE(fs::write_file_bytes(data.path() / "settings.json", R"({"bui_complete":true})"));
  const auto dir = data.path();
  // Tries the lock through a descriptor of its own. Such a lock belongs to the open file and not
  // to the process, so the try conflicts with the browser's lock even from inside the same
  // program. If it succeeds, closing the descriptor lets the lock go again; a folder that cannot
  // be opened counts as not locked.
  const auto folder_locked = [dir] {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return locked;
  };
  // What the disk showed at one run event: the run record, whether the window state was there, and
  // whether the folder was locked.
  struct Seen {
    host::RunEvent::Kind kind;
    std::string record;
    bool window_state;
    bool locked;
  };
  // Shared between the test and the plugin's callback, which is copied into the application and
  // must find the same list.
  auto seen = std::make_shared<std::vector<Seen>>();
  host::Plugin probe;
  probe.name = "probe";
  probe.on_run_event = [seen, dir, folder_locked](host::AppHost&, const host::RunEvent& event) {
    // The ready event belongs to the start; everything after it is looked at as part of the exit.
    if (event.kind == host::RunEvent::Kind::Ready) return;
    seen->push_back({event.kind, file(dir / "run.json"), std::filesystem::exists(dir / ".window-state.json"),
                     folder_locked()});
  };
  const std::string unclean = R"({"outcome":"unclean","version":null,"started_version":"1.0.0-preview.13"})";
  const std::string clean = R"({"outcome":"clean","version":null,"started_version":"1.0.0-preview.13"})";
  {
    App app(data.path(), {}, std::chrono::milliseconds(5000), {probe});
    ASSERT_TRUE(app.start());
    EXPECT_TRUE(folder_locked());
    ASSERT_TRUE(app.session->exit(0));
    // Without this the loop below could pass on an empty list, and `back` needs at least one
    // entry.
    ASSERT_GE(seen->size(), 2u);
    for (const auto& s : *seen) {
      SCOPED_TRACE(static_cast<int>(s.kind));
      // Still "unclean" at each event the plugin sees, so a crash during one of them would be
      // reported as such by the next start.
      EXPECT_EQ(s.record, unclean);
      EXPECT_TRUE(s.locked);
    }
    EXPECT_TRUE(seen->back().window_state) << "the window state is written before the run's end";
    // Read after `exit` has returned: the clean record was written after the last event the plugin
    // saw.
    EXPECT_EQ(file(data.path() / "run.json"), clean);
    // The run is over but the application object still exists, and the lock lives as long as it
    // does.
    EXPECT_TRUE(folder_locked());
  }
  // The lock goes with the application. On a loaded machine it has been
  // seen held a moment longer from outside the process (which by then had
  // no descriptor of the file and one thread): a lock that goes passes, one
  // that stays fails once the hang bound is spent.
  bool freed = !folder_locked();
  // At most 6000 tries of 10 ms, about a minute, and the wait ends at the first try that finds the
  // folder free.
  for (int tries = 0; !freed && tries < 6000; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    freed = !folder_locked();
  }
  EXPECT_TRUE(freed) << "the data folder is still locked after the application is gone";
}

TEST(Shell, TheHandOverLineNamesTheDataFolderWithItsControlsEscaped) {
  EXPECT_EQ(hand_over_line("/home/u/.config/com.tabrinhold.parvello"),
            "Parvello is already running with the data folder /home/u/.config/com.tabrinhold.parvello; this start "
            "was handed over to it.");
  // The escape byte becomes the four characters \x1b, so a folder's name cannot send control
  // sequences to the terminal the line is printed on.
  EXPECT_EQ(hand_over_line("/home/\x1b[2J/p"), "Parvello is already running with the data folder /home/\\x1b[2J/p; this "
                                               "start was handed over to it.");
}

TEST(Shell, ClosingTheLastWindowEndsTheRunInOrder) {
  fs::testing::TestDir data;
  // With the flag set `main` is the only window, so closing it is closing the last one.
  ASSERT_TRUE(fs::write_file_bytes(data.path() / "settings.json", R"({"bui_complete":true})"));
  App app(data.path());
  ASSERT_TRUE(app.start());
  EXPECT_EQ(app.call("main", "plugin:window|close"), host::CommandResult(json::Value()));
  // The close command answers first and the run ends afterwards, so the loop has to finish its
  // work before the exit and the record are checked.
  app.session->settle();
  EXPECT_TRUE(app.session->exited());
  EXPECT_EQ(file(data.path() / "run.json"),
            R"({"outcome":"clean","version":null,"started_version":"1.0.0-preview.13"})");
}

TEST(Shell, CompleteBuiFromMainClosesMain) {
  fs::testing::TestDir data;
  App app(data.path());
  ASSERT_TRUE(app.start());
  // The same command called from `setup` leaves `main` open and `setup` gone; called from `main`
  // during the first run, it is `main` that goes.
  EXPECT_EQ(app.call("main", "complete_bui"), host::CommandResult(json::Value()));
  EXPECT_EQ(app.window("main"), nullptr);
}

}  // namespace
}  // namespace parvello
