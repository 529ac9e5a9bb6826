/*
 * Checks the window registry and some BrowserState lookups through their public functions. Most
 * registry tests start from a manager with main registered, admit windows through the helpers, and
 * follow labels, private session numbers and refusals as windows come and go. The steps within a
 * test build on each other: window and session numbers depend on what was admitted earlier, so
 * inserting a step can shift the expected values after it.
 */
#include "src/tab_model/window_manager.h"

#include <gtest/gtest.h>

#include "platform/log/log.h"
#include "src/tab_model/browser_state.h"

namespace parvello {
namespace {

// Leaves private_number empty, so a test that wants to join a private session has to set it on the
// result.
WindowRequest request(WindowKind kind, std::string profile = "default", std::optional<std::string> session = {}) {
  WindowRequest r;
  r.profile = ProfileId{std::move(profile)};
  if (session) r.session = SessionId{*session};
  r.kind = kind;
  return r;
}

WindowManager registered() {
  WindowManager wm;
  wm.register_main("/data");
  return wm;
}

// Takes the two steps separately and expects success; tests that want a refusal call the manager's
// own admit or reserve.
std::string admit(WindowManager& wm, const WindowRequest& r) {
  auto reserved = wm.reserve(r);
  EXPECT_TRUE(reserved) << reserved.error().message();
  wm.insert(reserved->first, reserved->second, r);
  return reserved->first;
}

TEST(WindowManager, MainIsWindowOneAndLaterWindowsStartAtThree) {
  WindowManager wm = registered();
  ASSERT_EQ(wm.windows.size(), 1u);
  EXPECT_EQ(wm.windows[0].kind, WindowKind::Main);
  EXPECT_EQ(wm.window_counter, 2u);
  EXPECT_EQ(wm.profiles.at(0).directory, std::filesystem::path("/data/profiles/default"));
  EXPECT_EQ(wm.sessions.at(0).id.value, "default-normal");
  // The second registration finds profile, session and main in place, so the counter stays at 2
  // and the next label is still "window-3".
  wm.register_main("/data");
  EXPECT_EQ(wm.windows.size(), 1u);
  EXPECT_EQ(wm.window_counter, 2u);
  EXPECT_EQ(admit(wm, request(WindowKind::Normal)), "window-3");
  EXPECT_EQ(admit(wm, request(WindowKind::Normal)), "window-4");
}

TEST(WindowManager, RegisteringMainLogsEveryTime) {
  std::vector<std::string> lines;
  // The sink writes into `lines` by reference, so `lines` is declared first and outlives it.
  log::ScopedLogSink sink([&](std::string_view l) { lines.emplace_back(l); });
  BrowserState state;
  register_main_window(state, "/d");
  register_main_window(state, "/d");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], "[WINDOW] main window registered: kind=Main profile=default");
}

// One case for each error kind: an empty manager, an unknown profile, and a known profile whose
// private session has not begun. Every case owns its manager, so no counter carries over.
TEST(WindowManager, RefusalsLeaveTheCounterAlone) {
  struct Case {
    WindowManager wm;
    WindowRequest request;
    std::string message;
    std::string debug;
  };
  std::vector<Case> cases = {
      {WindowManager{}, request(WindowKind::Normal), "the window manager has no profile yet", "NotInitialised"},
      {registered(), request(WindowKind::Normal, "other"), "unknown profile `other`",
       "UnknownProfile(ProfileId(\"other\"))"},
      {registered(), request(WindowKind::Normal, "default", "private"), "unknown session `private`",
       "UnknownSession(SessionId(\"private\"))"},
  };
  for (auto& c : cases) {
    const auto before = c.wm.window_counter;
    auto r = c.wm.reserve(c.request);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), c.message);
    EXPECT_EQ(r.error().debug(), c.debug);
    EXPECT_EQ(c.wm.window_counter, before);
  }
}

// Two private windows and a popup of one share the session; it ends with
// the last of them, which `forget` reports with the session's number, and
// the next private window begins a new one with the next number.
TEST(WindowManager, PrivateSessionLivesWithItsLastWindow) {
  WindowManager wm = registered();
  const auto a = admit(wm, request(WindowKind::Incognito));
  // Names no session, yet joins the live private one instead of starting number 2.
  const auto b = admit(wm, request(WindowKind::Incognito));
  auto popup_request = request(WindowKind::Popup, "default", "private");
  popup_request.minimal = true;
  // A private session is joined only by its number, never by its name alone.
  const auto unnumbered = wm.admit(popup_request);
  ASSERT_FALSE(unnumbered) << "joined session " << *wm.private_session_of(unnumbered->first) << " by its name";
  EXPECT_EQ(unnumbered.error().message(), "unknown session `private`");
  popup_request.private_number = 1;
  const auto popup = admit(wm, popup_request);
  EXPECT_TRUE(wm.is_private(a));
  EXPECT_FALSE(wm.keeps_records(a));
  ASSERT_TRUE(wm.find_session(SessionId{"private"}));
  EXPECT_EQ(wm.private_session_of(a), 1u);
  EXPECT_EQ(wm.private_session_of(b), 1u);
  EXPECT_EQ(wm.private_session_of(popup), 1u);
  EXPECT_EQ(wm.private_session_of("main"), std::nullopt);
  // Two windows leave without ending the session, because the popup still browses in it; only the
  // popup's own removal reports number 1.
  EXPECT_EQ(wm.forget(a), std::nullopt);
  EXPECT_EQ(wm.forget(b), std::nullopt);
  EXPECT_TRUE(wm.find_session(SessionId{"private"}));
  EXPECT_EQ(wm.forget(popup), 1u);
  EXPECT_FALSE(wm.find_session(SessionId{"private"}));
  // Forgetting a label twice is harmless to the count: the record has gone, so nothing is reported
  // again.
  EXPECT_EQ(wm.forget(popup), std::nullopt);
  EXPECT_FALSE(wm.admit(popup_request)) << "a popup cannot join a session that ended";

  // A window asked for like one of the ended session, while the next
  // session has begun, does not join the next one.
  auto like_a = wm.request_like(a);
  EXPECT_FALSE(like_a) << "the window it was like has gone";
  // The id "private" exists once more, now with number 2. The old popup request still carries 1,
  // so the name matches but the number does not, and it is refused.
  const auto c = admit(wm, request(WindowKind::Incognito));
  EXPECT_EQ(wm.private_session_of(c), 2u);
  const auto refused = wm.admit(popup_request);
  ASSERT_FALSE(refused) << "a request made in the ended session joins no later one";
  EXPECT_EQ(refused.error().message(), "unknown session `private`");
  // A request made from a live window carries that session's number, 2, and can therefore be
  // admitted as it stands.
  const auto like_c = wm.request_like(c);
  ASSERT_TRUE(like_c);
  EXPECT_EQ(like_c->private_number, 2u);
  const auto e = admit(wm, *like_c);
  EXPECT_EQ(wm.private_session_of(e), 2u);
  const auto d = admit(wm, request(WindowKind::Normal));
  EXPECT_EQ(wm.forget(d), std::nullopt);
  // With `d` and main both gone the ordinary session has no window left, but it stays registered,
  // unlike a private one.
  EXPECT_EQ(wm.forget("main"), std::nullopt);
  EXPECT_TRUE(wm.find_session(SessionId{"default-normal"}));
  EXPECT_EQ(wm.profiles.size(), 1u);
  // `e` still uses session 2, so it ends only with the next call.
  EXPECT_EQ(wm.forget(c), std::nullopt);
  EXPECT_EQ(wm.forget(e), 2u);
}

TEST(WindowManager, QueriesByLabel) {
  WindowManager wm = registered();
  const auto normal = admit(wm, request(WindowKind::Normal));
  const auto priv = admit(wm, request(WindowKind::Incognito));
  const auto priv2 = admit(wm, request(WindowKind::Incognito));
  // Popups browse in their opener's session.
  auto popup_of_private = request(WindowKind::Popup, "default", "private");
  popup_of_private.minimal = true;
  popup_of_private.private_number = 1;
  const auto popup_p = admit(wm, popup_of_private);
  // Names the ordinary session outright and needs no number, since only private sessions have one.
  const auto popup_n = admit(wm, request(WindowKind::Popup, "default", "default-normal"));

  // The two popups have the same kind and differ only in their session, which is what decides
  // whether records are kept.
  EXPECT_FALSE(wm.keeps_records(popup_p));
  EXPECT_TRUE(wm.keeps_records(popup_n));
  EXPECT_TRUE(wm.keeps_records("main"));
  // No window has the label "setup", so it stands for the unknown label: every query on it answers
  // false or none.
  EXPECT_FALSE(wm.keeps_records("setup"));
  EXPECT_FALSE(wm.is_private("setup"));

  EXPECT_TRUE(wm.share_tabs(priv, priv2));
  EXPECT_TRUE(wm.share_tabs("main", normal));
  EXPECT_FALSE(wm.share_tabs("main", priv));
  EXPECT_FALSE(wm.share_tabs("main", "setup"));
  // The windows were recorded as main, normal, priv, priv2 and the popups. The search from main
  // skips itself and stops at `normal`; from `priv` it passes the two ordinary windows and itself
  // and stops at `priv2`.
  EXPECT_EQ(wm.first_sharing("main"), normal);
  EXPECT_EQ(wm.first_sharing(priv), priv2);
  EXPECT_EQ(wm.first_sharing("setup"), std::nullopt);

  auto like_private = wm.request_like(priv);
  ASSERT_TRUE(like_private);
  EXPECT_EQ(like_private->kind, WindowKind::Incognito);
  EXPECT_EQ(like_private->session->value, "private");
  EXPECT_FALSE(like_private->minimal);
  // The main window's own kind is not carried over: a window like it is a Normal one in the same
  // session.
  auto like_main = wm.request_like("main");
  ASSERT_TRUE(like_main);
  EXPECT_EQ(like_main->kind, WindowKind::Normal);
  EXPECT_EQ(like_main->session->value, "default-normal");
  EXPECT_EQ(like_main->profile.value, "default");
  EXPECT_EQ(wm.request_like("nope").error().message(), "the window manager has no profile yet");
}

TEST(BrowserState, TabLookupsAndPinnedSort) {
  BrowserState state;
  state.strips.with([](auto& strips) {
    WindowTabs& s = strip_for_window(strips, "main");
    // Pinned and unpinned tabs alternate, so the sort has to move tabs and also show whether it
    // keeps the order within each group: B before D, then A before C.
    for (auto [id, pinned] : {std::pair{"A", false}, {"B", true}, {"C", false}, {"D", true}}) {
      TabRecord t;
      t.id = t.label = id;
      t.pinned = pinned;
      t.target = TabTarget::internal(InternalRoute::NewTab);
      s.tabs.push_back(t);
    }
    // Only A shows a web page, so it alone has a url to report; B, on an internal page, gives
    // none.
    s.tabs[0].target = TabTarget::web("https://a.example/");
  });
  sort_tabs_pinned_first(state, "main");
  EXPECT_EQ(list_tab_ids(state), (std::vector<std::string>{"B", "D", "A", "C"}));
  EXPECT_EQ(tab_url(state, "A"), "https://a.example/");
  EXPECT_EQ(tab_url(state, "B"), std::nullopt);
  EXPECT_EQ(find_tab_window(state, "C"), "main");
  EXPECT_EQ(find_tab_window(state, "Z"), std::nullopt);
  EXPECT_EQ(tab_window_label(state, "Z").error(), "unknown tab id: Z");

  // Asking for the strip of a label not seen before yields one with default values. The lambda
  // returns a copy, so the checks run outside the `with` call.
  auto fresh = state.strips.with([](auto& strips) { return strip_for_window(strips, "window-9"); });
  EXPECT_EQ(fresh.zoom, 1.0);
  EXPECT_EQ(fresh.find_support, 1);
  EXPECT_TRUE(fresh.tabs.empty());

  SessionTab a;
  a.url = StoredAddress::kept("a");
  stage_window_tabs(state, "window-3", {a});
  // Staging the same tab for the same window again adds a second entry and does not replace the
  // first.
  stage_window_tabs(state, "window-3", {a});
  EXPECT_EQ(state.staged_tabs.with([](auto& s) { return s.size(); }), 2u);
}

}  // namespace
}  // namespace parvello
