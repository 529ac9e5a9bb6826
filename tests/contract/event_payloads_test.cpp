// Every event of the table, sent by the program's own emitters in a running
// application, read as the table's record and written back gives the same
// bytes: a payload that adds, drops, renames, reorders or retypes a member
// fails here, and so does an event of the table this test has no reading of.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "src/dispatch/event_emit.h"
#include "contract/event_table.h"
#include "platform/fs/test_dir.h"
#include "contract/records/store.h"
#include "contract/settings_table.h"
#include "platform/host/headless/headless_session.h"
#include "src/browser/find_in_page.h"
#include "src/browser/page_answer.h"
#include "src/browser/navigation.h"
#include "src/corvanta_id/sign_in_result.h"
#include "src/lib/run.h"
#include "src/murzen/commands/page_answers.h"
#include "src/permission_engine/permission_broker.h"
#include "src/windows/tab_snapshot.h"

namespace parvello {
namespace {

using host::headless::HeadlessSession;
using json::Value;

// "" when the payload is the event's record, else what departs.
using Reading = std::function<std::string(const Value&)>;

// Makes the check for an event that carries a payload. The lambda captures nothing: P is fixed by
// the template, so one Reading type can hold the checks of all the different records in a single
// map. A failed read returns the payload and the error, a changed text returns both writings, and
// the caller only has to compare the result with "".
template <EventName Name, class P>
Reading reading() {
  // Checked while compiling, so an entry below that pairs an event with another record does not
  // build.
  static_assert(event_detail::payload_fits<Name, P>(), "not the record the table names");
  return [](const Value& payload) -> std::string {
    const std::string text = json::write(payload);
    auto read = json::read<P>(text);
    if (!read) return text + ": " + read.error().to_string();
    const std::string again = json::write(*read);
    return again == text ? "" : text + " is written back as " + again;
  };
}

template <EventName Name>
Reading no_payload() {
  // Keeps an event whose table entry names a real payload from being listed as one without.
  static_assert(event_spec<Name>().payload == EventPayload::Null);
  return [](const Value& payload) -> std::string { return payload.is_null() ? "" : json::write(payload) + " is not null"; };
}

const std::map<std::string, Reading>& readings() {
  // Built on the first call and shared by the tests after that. Each name stands twice, as the map
  // key and as the template argument, and nothing here compares the two, so they must be kept the
  // same by hand.
  static const std::map<std::string, Reading> table = {
      {"bui-completed", no_payload<"bui-completed">()},
      {"bookmarks-changed", no_payload<"bookmarks-changed">()},
      {"downloads-changed", no_payload<"downloads-changed">()},
      {"settings-changed", reading<"settings-changed", SettingsView>()},
      {"store-unsaved", reading<"store-unsaved", UnsavedFile>()},
      {"store-saved", reading<"store-saved", std::string>()},
      {"tabs-changed", reading<"tabs-changed", std::vector<TabView>>()},
      {"session-unsaved", reading<"session-unsaved", std::string>()},
      {"session-saved", no_payload<"session-saved">()},
      {"find-changed", reading<"find-changed", FindStatus>()},
      {"popup-requested", reading<"popup-requested", PopupRequest>()},
      {"shortcut", reading<"shortcut", std::string>()},
      {"permission-changed", no_payload<"permission-changed">()},
      {"permission-requested", reading<"permission-requested", PermissionPrompt>()},
      {"password-save-offer", reading<"password-save-offer", murzen::PasswordSaveOffer>()},
      {"corvanta-id-auth-result", reading<"corvanta-id-auth-result", corvanta_id::SignInResult>()},
      {"update-changed", no_payload<"update-changed">()},
  };
  return table;
}

TEST(EventPayloads, EveryEventOfTheTableHasAReading) {
  std::set<std::string> names;
  for (const auto& spec : event_table()) {
    // This finds an event without a reading. The other direction, a reading whose event has left
    // the table, is found by the size comparison after the loop: with unique names that all have
    // readings, equal sizes leave no room for an extra one.
    EXPECT_TRUE(readings().contains(std::string(spec.name))) << spec.name;
    EXPECT_TRUE(names.insert(std::string(spec.name)).second) << spec.name << " is in the table twice";
  }
  EXPECT_EQ(names.size(), readings().size());
}

// Dereferences the parse result unchecked, so the text passed in must be valid JSON.
Value args(std::string_view text) { return *json::parse(text); }

TEST(EventPayloads, WhatTheEmittersSendReadsAsTheRecord) {
  fs::testing::TestDir data;
  fs::testing::TestDir runtime;
  host::headless::SessionOptions options;
  options.data_dir = data.path();
  HeadlessSession session(
      [dir = runtime.path()](const host::LaunchContext& launch) {
        // The directory is captured by value, so the builder has its own copy of the path whenever
        // the session calls it.
        ShellOptions shell;
        shell.runtime_dir = dir;
        return make_app_builder(launch, shell);
      },
      options);
  ASSERT_TRUE(session.start());
  session.settle();
  const host::AppHost app = session.host();
  // For commands that must have succeeded by the time the call returns: a missing result and an
  // error both fail. The ASSERT lines leave only this lambda, so the steps after a failed command
  // still run.
  const auto invoke_from = [&](const std::string& webview, const std::string& command, std::string_view with = "{}") {
    auto call = session.invoke(webview, command, args(with));
    ASSERT_TRUE(call.result) << command << " is still waiting";
    ASSERT_TRUE(*call.result) << command << ": " << call.result->error();
  };
  const auto invoke = [&](const std::string& command, std::string_view with = "{}") {
    invoke_from("main", command, with);
  };
  const auto engine = [&](std::string_view request) {
    auto outcome = session.engine(args(request));
    ASSERT_TRUE(outcome) << request << ": " << outcome.error();
  };

  // Through the commands and engine events that send them.
  invoke_from("setup", "complete_bui");
  invoke("set_booster", R"({"enabled":true})");
  invoke("add_bookmark", R"({"url":"https://a.test/","title":"A"})");
  // A store file that cannot be saved, then can again.
  std::filesystem::create_directories(data.path() / "bookmarks.json.tmp");
  (void)session.invoke("main", "add_bookmark", args(R"({"url":"https://a.test/unsaved","title":"U"})"));
  // The call above is made while the save is blocked, so its result is dropped instead of checked.
  // The folder must be gone before the next add_bookmark, because both store-unsaved and
  // store-saved have to be seen by the end of the test.
  std::filesystem::remove(data.path() / "bookmarks.json.tmp");
  invoke("add_bookmark", R"({"url":"https://a.test/saved","title":"S"})");
  invoke("clear_downloads");
  invoke("create_tab", R"({"url":"https://a.test/page"})");
  invoke("reset_all_site_permissions");
  // A session that cannot be saved (a folder where its temporary file goes).
  std::filesystem::create_directories(data.path() / "session.json.tmp");
  invoke("create_tab", R"({"url":"https://a.test/unsaved"})");
  std::filesystem::remove(data.path() / "session.json.tmp");
  session.settle();
  // Engine events name their webview by label, so the label is looked up in the session's state.
  // The loop does not stop at the first match: with several content webviews in main, the last one
  // listed is used. An empty string means none was found.
  std::string tab;
  const Value state = session.state();
  for (const auto& w : *state["windows"].as_array()) {
    if (*w["label"].as_string() != "main") continue;
    for (const auto& v : *w["webviews"].as_array()) {
      if (*v["kind"].as_string() == "content") tab = *v["label"].as_string();
    }
  }
  ASSERT_FALSE(tab.empty());
  // The label is pasted into the JSON text as it is, so it must hold nothing that needs escaping.
  engine(R"({"event":"navigation-starting","webview":")" + tab + R"(","url":"https://a.test/page"})");
  engine(R"({"event":"new-window","webview":")" + tab + R"(","url":"https://b.test/popup"})");
  engine(R"({"event":"permission-requested","webview":")" + tab + R"(","uri":"https://a.test/","kind":"camera"})");
  engine(R"({"event":"context-menu","webview":")" + tab + R"(","pageUrl":"https://a.test/page"})");
  engine(R"({"event":"menu-choose","id":"ctx-reload"})");
  // Through the emitters the remaining flows end in.
  app.spawn_task(emit_find_changed(app, "main", FindOp{}));
  auto offer = murzen::build_password_save_offer(tab, "https://a.test/page", {"Title", "ann", "secret"});
  ASSERT_TRUE(offer);
  murzen::emit_password_save_offer(app, "main", *offer);
  // Once with a message and once without, so both forms of the payload are read back.
  corvanta_id::report_sign_in_result(app, "The sign-in window was closed.");
  corvanta_id::report_sign_in_result(app, std::nullopt);
  // The find engine's script is never answered here: the status comes after its deadline.
  session.advance(kPageAnswerHangBound + std::chrono::seconds(1));
  session.settle();

  std::set<std::string> seen;
  const Value events = session.take_events();
  for (const auto& e : *events.as_array()) {
    const std::string name = *e["event"].as_string();
    if (name.starts_with("deep-link://")) continue;  // the framework's own event
    auto reading = readings().find(name);
    // Fatal, since the iterator is dereferenced on the next line.
    ASSERT_NE(reading, readings().end()) << name << " is sent but is no event of the table";
    EXPECT_EQ(reading->second(e["payload"]), "") << name;
    seen.insert(name);
  }
  for (const auto& spec : event_table()) {
    // Events without a payload need a reading but need not be sent here. For the others this loop
    // is what keeps the test from passing on an empty or short event list.
    if (spec.payload == EventPayload::Null) continue;
    EXPECT_TRUE(seen.contains(std::string(spec.name))) << spec.name << " was never sent";
  }
}

TEST(EventPayloads, ARenamedOrRetypedMemberDoesNotRead) {
  const Reading& popup = readings().at("popup-requested");
  // The correct payload comes first and must give "", so that each single change below can be held
  // to be the cause of its failure.
  EXPECT_EQ(popup(args(R"({"background":false,"predecessorVisitId":null,"url":"https://a.test/"})")), "");
  EXPECT_NE(popup(args(R"({"background":false,"predecessor_visit_id":null,"url":"https://a.test/"})")), "");
  EXPECT_NE(popup(args(R"({"background":"yes","predecessorVisitId":null,"url":"https://a.test/"})")), "");
  // Names and types are those of the first payload with the last two members swapped.
  EXPECT_NE(popup(args(R"({"background":false,"url":"https://a.test/","predecessorVisitId":null})")), "");  // order
  EXPECT_NE(readings().at("find-changed")(args(
                R"({"support":"maybe","query":"","case_sensitive":false,"match_count":0,"current_match":0,"open":false})")),
            "");
  EXPECT_NE(readings().at("settings-changed")(Value(true)), "");
}

}  // namespace
}  // namespace parvello
