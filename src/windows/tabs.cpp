/*
 * Opens, navigates, switches and marks tabs, keeping a TabRecord in the window's strip in step
 * with the webview that shows its page. Records change inside state.strips.with, while webviews
 * are built, shown and hidden outside it, so code that continues after such work looks the tab up
 * again. New tabs go through add_placed_tab and switches through show_tab; navigate_tab_to updates
 * the record with apply_tab_target before it touches the webview. Reports from a page arrive by
 * webview label and are matched across all windows. The add_tab and show functions leave sending
 * the list and saving the session to their callers.
 */
#include "src/windows/tabs.h"

#include <array>

#include "platform/crypto/encoding.h"
#include "platform/crypto/random.h"
#include "platform/log/log.h"
#include "platform/url/url.h"
#include "src/store/history.h"
#include "src/store/settings.h"
#include "src/windows/layout.h"
#include "src/windows/page_content.h"
#include "src/windows/session.h"
#include "src/windows/tab_snapshot.h"

namespace parvello {

namespace {

constexpr std::string_view kUnknownTab = "unknown tab id";
constexpr std::string_view kWindowUnavailable = "window unavailable";

// The url a web target loads, when it parses.
std::optional<std::string> loadable_url(const TabTarget& target) {
  // An empty result tells callers that there is no webview to build: other kinds of target load no
  // address, and text that does not parse cannot be loaded.
  if (target.kind != TabTarget::Kind::Web) return std::nullopt;
  auto parsed = url::parse(target.text);
  if (!parsed) return std::nullopt;
  return parsed->href();
}

void changed(const host::AppHost& app, std::string_view window_label) {
  emit_tabs_changed(app, window_label);
  save_session(app);
}

}  // namespace

std::optional<TabTarget> typed_address_target(const host::AppHost& app, const TypedText& text) {
  auto store = managed_store_of(app);
  // Without a settings store typed text still resolves, with Google as the engine.
  const SearchEngine engine = store ? read_setting(*store, &SettingsFile::search_engine) : SearchEngine::Google;
  return resolve_typed_text(text, engine);
}

// 16 random bytes become 32 hex characters. If the random source fails the key is empty and the
// tab is still made.
std::string new_tab_key() {
  std::array<std::uint8_t, 16> bytes{};
  if (!crypto::system_random().fill(bytes)) return {};
  return crypto::hex_encode(bytes);
}

TabRecord new_tab_record(const std::string& id, const TabTarget& target, std::uint64_t now, bool loading,
                         AddressSource source) {
  TabRecord record;
  record.id = id;
  record.key = new_tab_key();
  record.label = id;
  // Comes before the title and the PDF flag, because both read the address this puts on the
  // record.
  send_tab_to(record, target, source);
  // A page's address is no title either until its document names one.
  record.title = target_default_title(target).value_or(shown_address(record));
  record.pdf = tab_shows_pdf(record.url, record.title);
  record.target_history = {target};
  record.active = true;
  record.loading = loading;
  record.last_active_ms = now;
  return record;
}

namespace {

// Front takes the active place from the current tab; Behind only adds to the strip.
enum class Placement : std::uint8_t { Front, Behind };

// The shared path for opening a tab. A given `key` replaces the random one, and `prepare` may
// alter the record before the strip holds it. With `defer` a web tab gets no webview here;
// show_tab builds it when the tab is first brought forward.
host::Result<TabRecord> add_placed_tab(const host::AppHost& app, BrowserState& state, const std::string& window_label,
                                       const TabTarget& target, bool defer, Placement placement,
                                       AddressSource source, const std::optional<std::string>& key,
                                       const PrepareTab& prepare = {}) {
  auto window = app.find_window(window_label);
  if (!window) return std::unexpected(std::string(kWindowUnavailable));

  // One counter serves all windows and is raised inside its own hold, so two threads opening tabs
  // get different ids. A failed build does not give its number back.
  const std::uint64_t n = state.tab_counter.with([](std::uint64_t& c) { return ++c; });
  const std::string id = "tab-" + std::to_string(n);
  const std::uint64_t now = app.now_unix_ms();
  const bool front = placement == Placement::Front;

  // The tab is in the strip before its webview is built, so what its page
  // reports at once (a title, a committed address) finds its tab. It takes
  // over as active; if the build fails it goes and the old one comes back.
  // Behind it, the active tab stays as it is.
  const auto url = loadable_url(target);
  // Also becomes the loading flag, so a deferred or internal tab does not show as loading.
  const bool builds = url && !defer;
  TabRecord record = new_tab_record(id, target, now, builds, source);
  if (key) record.key = *key;
  if (prepare) prepare(record);
  // Set after `prepare`, which therefore cannot decide whether the tab is in front.
  record.active = front;
  std::optional<std::string> previous_label;
  // Yields the id that was active before, for the way back if the build fails. previous_label is
  // filled only when a tab really lost the front, so opening behind hides nothing.
  const auto previous = state.strips.with([&](auto& strips) {
    WindowTabs& strip = strip_for_window(strips, window_label);
    auto old = strip.active_tab;
    if (front) {
      strip.active_tab = id;
      if (old) {
        if (TabRecord* t = find_tab(strip, *old)) {
          t->active = false;
          t->last_active_ms = now;
          previous_label = t->label;
        }
      }
    }
    strip.tabs.push_back(record);
    return old;
  });
  // Runs even when no webview will be built, or the old page would stay on view over the new front
  // tab.
  if (previous_label) {
    if (auto view = app.find_webview(*previous_label)) (void)view->hide();
  }
  if (!builds) return record;

  auto view = build_tab_webview(app, state, *window, window_label, id, *url, source, front);
  if (!view) {
    state.strips.with([&](auto& strips) {
      WindowTabs& strip = strip_for_window(strips, window_label);
      std::erase_if(strip.tabs, [&](const TabRecord& t) { return t.id == id; });
      // The front goes back only if this tab still holds it; a tab chosen during the build keeps
      // it.
      if (strip.active_tab != id) return;
      strip.active_tab = previous;
      if (previous) {
        if (TabRecord* t = find_tab(strip, *previous)) t->active = true;
      }
    });
    if (previous_label) {
      if (auto old = app.find_webview(*previous_label)) (void)old->show();
    }
    return std::unexpected(view.error());
  }
  // The tab is in front only if no other tab took the front while it was
  // being built (a window's first tab made on a worker while a command made
  // another): the strip's active tab says, so one tab is ever active.
  record = state.strips.with([&](auto& strips) {
    WindowTabs& strip = strip_for_window(strips, window_label);
    TabRecord* t = find_tab(strip, id);
    if (!t) return record;
    t->active = front && strip.active_tab == id;
    return *t;
  });
  // A tab that lost the front during its build is hidden, so its page does not cover the one now
  // active. For a tab placed behind nothing is left to do, as the build was already told so.
  if (front) (void)(record.active ? view->webview.set_focus() : view->webview.hide());
  return record;
}

}  // namespace

// Turns the stored text into a target first; text that yields none is an error and no tab is made.
host::Result<TabRecord> add_tab(const host::AppHost& app, BrowserState& state, const std::string& window_label,
                                const StoredAddress& address, bool defer, AddressSource source) {
  auto target = resolve_stored_address(address);
  if (!target) return std::unexpected(std::string("empty address"));
  return add_tab(app, state, window_label, *target, defer, source, std::nullopt);
}

// Sends no list and saves nothing, so a caller can go on arranging the strip and announce the
// result once, as duplicate_tab_record does.
host::Result<TabRecord> add_tab(const host::AppHost& app, BrowserState& state, const std::string& window_label,
                                const TabTarget& target, bool defer, AddressSource source,
                                const std::optional<std::string>& key) {
  return add_placed_tab(app, state, window_label, target, defer, Placement::Front, source, key);
}

host::Result<TabRecord> open_tab(const host::AppHost& app, BrowserState& state, const std::string& window_label,
                                 const TabTarget& target, bool defer, AddressSource source,
                                 const PrepareTab& prepare) {
  auto record = add_placed_tab(app, state, window_label, target, defer, Placement::Front, source, std::nullopt, prepare);
  // A failed open has already been undone in the strip, so there is nothing to announce.
  if (record) changed(app, window_label);
  return record;
}

host::Result<TabRecord> open_tab(const host::AppHost& app, BrowserState& state, const std::string& window_label,
                                 const StoredAddress& address, bool defer, AddressSource source) {
  auto record = add_tab(app, state, window_label, address, defer, source);
  if (record) changed(app, window_label);
  return record;
}

host::Result<TabRecord> open_tab_behind(const host::AppHost& app, BrowserState& state,
                                        const std::string& window_label, const TabTarget& target,
                                        AddressSource source) {
  // Not deferred: a web page starts loading at once, out of sight.
  auto record = add_placed_tab(app, state, window_label, target, false, Placement::Behind, source, std::nullopt);
  if (record) changed(app, window_label);
  return record;
}

// Changes the record only. The caller holds the strips and does the webview work afterwards. With
// `record` false the target history and its index stay as they are, even when the target is a new
// one.
host::Result<> apply_tab_target(WindowTabs& strip, std::string_view tab_id, const TabTarget& target, bool record,
                                Store* store) {
  TabRecord* tab = find_tab(strip, tab_id);
  if (!tab) return std::unexpected(std::string(kUnknownTab));
  auto title = target_default_title(target);
  if (record) {
    // Replaced on each recorded navigation; without a store it is cleared, so an older id does not
    // linger.
    tab->predecessor_visit_id = store ? latest_tab_visit_id(*store, tab_id) : std::nullopt;
    // Going again to the current entry adds nothing and keeps the entries ahead of it.
    const bool same = tab->history_index < tab->target_history.size() &&
                      tab->target_history[tab->history_index] == target;
    if (!same) {
      if (tab->history_index < tab->target_history.size()) {
        // A new target drops the entries ahead. With A, B, C and index 1, going to D cuts the list
        // to A, B, and the push makes it A, B, D with index 2.
        tab->target_history.resize(tab->history_index + 1);
      }
      tab->target_history.push_back(target);
      tab->history_index = tab->target_history.size() - 1;
    }
  }
  // A web target is loaded at once: its webview is built, or sent there.
  send_tab_to(*tab, target, AddressSource::Browser);
  tab->loading = target.kind == TabTarget::Kind::Web;
  // A web target has no default title, so the tab keeps its old one for now.
  if (title) tab->title = *title;
  return {};
}

// Looks up the window and the label before the record changes, so a missing window leaves the tab
// as it was.
host::Result<> navigate_tab_to(const host::AppHost& app, BrowserState& state, const std::string& tab_id,
                               const TabTarget& target, bool record) {
  auto window_label = find_tab_window(state, tab_id);
  if (!window_label) return std::unexpected(std::string(kUnknownTab));
  auto window = app.find_window(*window_label);
  if (!window) return std::unexpected(std::string(kWindowUnavailable));
  auto label = state.strips.with([&](auto& strips) -> std::optional<std::string> {
    TabRecord* t = find_tab(strip_for_window(strips, *window_label), tab_id);
    return t ? std::optional(t->label) : std::nullopt;
  });
  if (!label) return std::unexpected(std::string(kUnknownTab));
  auto store = managed_store_of(app);
  // Whether the tab is on show: the active tab, or the right pane of a split.
  bool on_show = false;
  auto applied = state.strips.with([&](auto& strips) {
    WindowTabs& strip = strip_for_window(strips, *window_label);
    // Read in the same hold that changes the target. The split partner counts only while the split
    // is on.
    on_show = strip.active_tab == tab_id || (strip.split_view && strip.split_partner == tab_id);
    return apply_tab_target(strip, tab_id, target, record, store.get());
  });
  if (!applied) return applied;

  // With an address to load, the webview is built or sent there. Without one the last branch
  // closes it, or the old page would remain over the internal or error page.
  if (auto url = loadable_url(target)) {
    auto view = build_tab_webview(app, state, *window, *window_label, *label, *url, AddressSource::Browser);
    if (!view) return std::unexpected(view.error());
    // A webview just built already has the address but not the tab's mute. One that existed keeps
    // its state and only needs to be sent to the new address.
    if (view->newly_built) {
      const bool muted = state.strips.with([&](auto& strips) {
        TabRecord* t = find_tab(strip_for_window(strips, *window_label), tab_id);
        return t && t->muted;
      });
      if (muted) set_webview_muted(app, *label, true);
    } else if (auto sent = view->webview.navigate(*url); !sent) {
      return std::unexpected(sent.error());
    }
    // A tab in the background (its typed address arrived after a switch, a
    // reload from the tab menu) loads out of sight: its page never covers
    // the tab on show, nor takes the keyboard from it.
    if (on_show) {
      (void)view->webview.show();
      (void)view->webview.set_focus();
    } else if (view->newly_built) {
      (void)view->webview.hide();
    }
  } else if (auto view = app.find_webview(*label)) {
    (void)view->close();
  }
  changed(app, *window_label);
  return {};
}

host::Result<> activate_tab_in_window(const host::AppHost& app, BrowserState& state, const std::string& tab_id) {
  auto window_label = show_tab_in_window(app, state, tab_id);
  if (!window_label) return std::unexpected(window_label.error());
  changed(app, *window_label);
  return {};
}

namespace {

// Whose front an activation may take: any tab's, or only a window's that
// shows none or shows the one tab named (`over`).
struct Front {
  bool any = false;
  std::optional<std::string> over;
  static Front take() { return {true, std::nullopt}; }
  // With an empty `over`, only a window without an active tab gives up its front.
  static Front only_over(std::optional<std::string> tab_id) { return {false, std::move(tab_id)}; }
};

// Has three outcomes: an error when the tab or a needed window is missing, an empty value when the
// front was refused, and the window's label when the tab was brought forward.
host::Result<std::optional<std::string>> show_tab(const host::AppHost& app, BrowserState& state,
                                                  const std::string& tab_id, Front front) {
  auto window_label = find_tab_window(state, tab_id);
  if (!window_label) return std::unexpected(std::string(kUnknownTab));
  // A missing window is no error yet. It only leaves the bounds empty; building a webview is the
  // step that needs the window.
  auto window = app.find_window(*window_label);
  std::optional<ContentBounds> bounds;
  if (window) bounds = content_bounds(*window, state, *window_label);

  // Carries what the webview work needs out of the strips hold, so no webview is touched while the
  // strips are held.
  struct Marked {
    std::optional<std::string> label;
    std::optional<std::string> url;
    bool found = false;
    bool declined = false;
    std::vector<std::string> others;
  };
  const std::uint64_t now = app.now_unix_ms();
  Marked marked = state.strips.with([&](auto& strips) {
    Marked m;
    WindowTabs& strip = strip_for_window(strips, *window_label);
    // Tested in the same hold as the change: a tab made or chosen a moment
    // earlier (or still being built, which already holds the front) stays.
    if (!front.any && strip.active_tab && strip.active_tab != front.over) {
      // Nothing has been changed yet, so a refusal leaves strip and webviews alone. With `over`
      // set to "tab-1", an active "tab-1" gives way, while an active "tab-2" refuses.
      m.declined = true;
      return m;
    }
    for (auto& t : strip.tabs) {
      if (t.id == tab_id) {
        t.active = true;
        t.last_active_ms = now;
        t.released = false;
        m.found = true;
        m.label = t.label;
        m.url = loadable_url(t.target);
      } else {
        // The tab losing the front was on view until now, so it gets the current time too. This
        // has to be read before the next line clears the flag.
        if (t.active) t.last_active_ms = now;
        t.active = false;
        // Lists all other tabs, not just the one that was active, since a split can have a second
        // webview on show.
        m.others.push_back(t.label);
      }
    }
    strip.active_tab = tab_id;
    return m;
  });
  if (marked.declined) return std::nullopt;
  for (const auto& other : marked.others) {
    if (auto view = app.find_webview(other)) (void)view->hide();
  }

  if (marked.found) {
    auto view = app.find_webview(*marked.label);
    // A web tab can lack a webview because it was deferred or released. An internal page has no
    // url and needs none.
    if (!view && marked.url) {
      // Looked up anew, as the window may have closed since the first lookup, which also let its
      // absence pass.
      auto again = app.find_window(*window_label);
      if (!again) return std::unexpected(std::string(kWindowUnavailable));
      if (auto built = wake_tab_webview(app, state, *again, *window_label, *marked.label, *marked.url)) {
        view = built->webview;
      }
    }
    if (view) {
      // Read this late so that a mute set while the webview was being built still counts, and
      // applied each time because a woken webview is a new one.
      const bool muted = state.strips.with([&](auto& strips) {
        TabRecord* t = find_tab(strip_for_window(strips, *window_label), tab_id);
        return t && t->muted;
      });
      set_webview_muted(app, *marked.label, muted);
      // Placed before it is shown, so the page does not appear at an outdated position or size.
      if (bounds) place_content_webview(*view, {bounds->x, bounds->y, bounds->width, bounds->height}, bounds->scale);
      (void)view->show();
      (void)view->set_focus();
      // Cleared a second time because the work since the first hold ran outside it, and the flag
      // may have been set meanwhile.
      state.strips.with([&](auto& strips) {
        if (TabRecord* t = find_tab(strip_for_window(strips, *window_label), tab_id)) t->released = false;
      });
    }
  }
  return window_label;
}

}  // namespace

host::Result<std::string> show_tab_in_window(const host::AppHost& app, BrowserState& state,
                                             const std::string& tab_id) {
  auto shown = show_tab(app, state, tab_id, Front::take());
  if (!shown) return std::unexpected(shown.error());
  // Front::take never gets refused, so the inner value is present whenever there is no error.
  return **shown;
}

// False means another tab already holds the front, which is no error. The caller has to send the
// list.
host::Result<bool> show_restored_tab(const host::AppHost& app, BrowserState& state, const std::string& tab_id) {
  auto shown = show_tab(app, state, tab_id, Front::only_over(std::nullopt));
  if (!shown) return std::unexpected(shown.error());
  return shown->has_value();
}

void open_whats_new_tab(const host::AppHost& app, BrowserState& state, const std::string& window_label,
                        const std::optional<std::string>& restored_front) {
  // A tab of this kind already in the window is used again, so repeated calls do not pile up
  // copies.
  auto existing = state.strips.with([&](auto& strips) -> std::optional<std::string> {
    for (const auto& t : strip_for_window(strips, window_label).tabs) {
      if (t.target.kind == TabTarget::Kind::Internal && t.target.route == InternalRoute::WhatsNew) return t.id;
    }
    return std::nullopt;
  });
  // Placed behind first, then brought forward only where the front is free:
  // a tab the user is on, or made meanwhile, keeps it.
  if (!existing) {
    auto opened = open_tab_behind(app, state, window_label, TabTarget::internal(InternalRoute::WhatsNew),
                                  AddressSource::Browser);
    if (!opened) {
      log::log_line("parvello: could not open update notes: " + opened.error());
      return;
    }
    existing = opened->id;
  }
  // `restored_front` names the one tab that may be pushed aside; an empty value leaves any active
  // tab in place.
  auto shown = show_tab(app, state, *existing, Front::only_over(restored_front));
  if (!shown) {
    log::log_line("parvello: could not open update notes: " + shown.error());
  } else if (*shown) {
    // Opening behind has already sent the list. Another is due only when the front really moved.
    changed(app, **shown);
  }
}

namespace {

// Sets one flag of the tab with this webview label; true when it changed.
template <class F>
bool change_tab_by_label(BrowserState& state, std::string_view webview_label, F&& change) {
  // A page's report names no window, so the strips of all windows are searched in one hold. A
  // label that no tab has gives false, and a late report for a closed tab is thus dropped.
  return state.strips.with([&](auto& strips) {
    for (auto& s : strips) {
      for (auto& t : s.tabs) {
        if (t.label == webview_label) return change(t);
      }
    }
    return false;
  });
}

}  // namespace

void set_tab_loading(const host::AppHost& app, BrowserState& state, std::string_view webview_label, bool loading) {
  const bool did = change_tab_by_label(state, webview_label, [&](TabRecord& t) {
    // Repeated reports of the same state stop here and cause neither an event nor a save.
    if (t.loading == loading) return false;
    t.loading = loading;
    return true;
  });
  if (!did) return;
  emit_tabs_changed_for_tab(app, webview_label);
  save_session(app);
}

// Unlike the loading flag, sound is only sent to the interface and does not lead to a session
// save.
void set_tab_audio(const host::AppHost& app, BrowserState& state, std::string_view webview_label, bool audio) {
  const bool did = change_tab_by_label(state, webview_label, [&](TabRecord& t) {
    if (t.audio == audio) return false;
    t.audio = audio;
    return true;
  });
  if (did) emit_tabs_changed_for_tab(app, webview_label);
}

// Acts on the engine only; the record's muted flag is up to the caller. A failure is logged and
// not passed on.
void set_webview_muted(const host::AppHost& app, const std::string& webview_label, bool muted) {
  (void)app.with_native_webview(webview_label, [muted](host::EngineWebview& engine) {
    if (auto r = engine.set_muted(muted); !r) log::log_line("parvello: could not set mute: " + r.error());
  });
}

void watch_tab_audio(const host::AppHost& app, const std::string& webview_label) {
  // The engine keeps the callback below, so a weak handle is used to avoid keeping the app alive
  // through it.
  WeakApp weak(app);
  (void)app.with_native_webview(webview_label, [weak, webview_label](host::EngineWebview& engine) {
    // Captures by value because it is called long after this function has returned. Once the app
    // is gone the lock yields nothing and the report is dropped.
    auto report = [weak, webview_label](bool playing) {
      auto app = weak.lock();
      if (!app) return;
      if (auto state = app->try_state<BrowserState>()) set_tab_audio(*app, *state, webview_label, playing);
    };
    // The callback tells only of later changes, so the present state is reported once by hand. A
    // tab already marked the same way sends no event.
    report(engine.audio_playing());
    engine.on_audio_changed([report](bool playing, bool) { report(playing); });
  });
}

host::Result<bool> mute_tab(const host::AppHost& app, BrowserState& state, const std::string& tab_id, bool muted) {
  auto window_label = tab_window_label(state, tab_id);
  if (!window_label) return std::unexpected(window_label.error());
  auto label = state.strips.with([&](auto& strips) -> std::optional<std::string> {
    TabRecord* t = find_tab(strip_for_window(strips, *window_label), tab_id);
    return t ? std::optional(t->label) : std::nullopt;
  });
  if (!label) return std::unexpected(std::string(kUnknownTab));
  // Without a webview only the flag is stored, and show_tab applies it when the webview is built.
  if (app.find_webview(*label)) set_webview_muted(app, *label, muted);
  // Empty means the tab has gone since the first lookup, false that it already had this value.
  // Only the first is an error.
  const auto did = state.strips.with([&](auto& strips) -> std::optional<bool> {
    TabRecord* t = find_tab(strip_for_window(strips, *window_label), tab_id);
    if (!t) return std::nullopt;
    if (t->muted == muted) return false;
    t->muted = muted;
    return true;
  });
  if (!did) return std::unexpected(std::string(kUnknownTab));
  if (*did) changed(app, *window_label);
  // Gives back the requested value even when nothing changed.
  return muted;
}

}  // namespace parvello
