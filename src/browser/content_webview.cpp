#include "src/browser/content_webview.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/log/log.h"
#include "platform/text/text.h"
#include "src/browser/content_tab.h"
#include "src/browser/cosmetic_page_load.h"
#include "src/browser/engine_context_menu.h"
#include "src/browser/find_in_page.h"
#include "src/browser/forced_dark.h"
#include "src/browser/leave_question.h"
#include "src/browser/page_reports.h"
#include "src/browser/page_scripts.h"
#include "src/browser/page_tokens.h"
#include "src/browser/tab_failure_page.h"
#include "src/browser/tab_favicon.h"
#include "src/browser/window_zoom.h"
#include "src/permission_engine/permission_hook.h"
#include "src/permissions/site_switches.h"
#include "src/store/download_tracking.h"
#include "src/store/history.h"
#include "src/store/settings.h"
#include "src/tab_model/address.h"
#include "src/tab_model/app_handles.h"
#include "src/tab_model/page_zoom.h"
#include "src/tab_model/private_session.h"
#include "src/velmoray/activity.h"
#include "src/velmoray/request_filter.h"

namespace parvello {

namespace {

using host::AppHost;
using content_tab::emit_tabs_changed_for_tab;
using content_tab::navigate_tab_to;
using content_tab::browser_state_or_null;
using content_tab::with_tab_by_label;

// One load of a webview, from its start to its finish: the address it
// loads, the address of the document it replaces, the title the loading
// document reported, and whether a new document committed meanwhile. A
// page's <title> usually arrives before the load finishes, when its visit is
// not recorded yet; the visit takes it from here.
struct LoadingDocument {
  std::string address;
  std::string replaced;
  std::string title;
  bool committed = false;
};

struct LoadingTitles {
  LoadingTitles() = default;
  // Moved once into the managed state, before anyone can hold its lock.
  LoadingTitles(LoadingTitles&&) noexcept {}
  std::mutex mutex;
  std::map<std::string, LoadingDocument, std::less<>> loads;
};

std::shared_ptr<LoadingTitles> loading_titles(const AppHost& app) {
  if (auto titles = app.try_state<LoadingTitles>()) return titles;
  if (app.manage(LoadingTitles{})) {
    // A private page's load that never finished (its tab went first) leaves
    // its address and title here: they go with the private session.
    keep_for_private_session(app, [](const AppHost& app) {
      auto titles = app.try_state<LoadingTitles>();
      auto state = browser_state_or_null(app);
      if (!titles || !state) return;
      const std::vector<std::string> held = list_tab_ids(*state);
      std::lock_guard lock(titles->mutex);
      std::erase_if(titles->loads, [&](const auto& load) {
        return std::find(held.begin(), held.end(), load.first) == held.end();
      });
    });
  }
  return app.try_state<LoadingTitles>();
}

// `replaced` is the tab's address before this start. A start while a load is
// under way (a redirect, or another navigation before the first finished)
// still replaces the document that was there when loading began.
void begin_loading_title(const AppHost& app, const std::string& label, const std::string& address,
                         std::string replaced) {
  auto titles = loading_titles(app);
  std::lock_guard lock(titles->mutex);
  auto [it, fresh] = titles->loads.try_emplace(label);
  it->second.address = address;
  if (fresh) it->second.replaced = std::move(replaced);
  it->second.title.clear();
}

std::string without_fragment(std::string_view address) { return std::string(address.substr(0, address.find('#'))); }

std::string origin_or_address(std::string_view address) {
  auto parsed = url::parse(address);
  if (!parsed) return without_fragment(address);
  std::string origin = parsed->origin();
  return origin != "null" ? origin : without_fragment(parsed->href());
}

// Whether a title reported by the document at `document_url` is the loading
// document's own: of the origin being loaded, and not the document being
// replaced (whose address the tab held when loading began). The engine gives
// no address when it cannot tell, and then the title is not the loading one.
bool is_loading_document(const LoadingDocument& load, std::string_view document_url) {
  if (document_url.empty()) return false;
  if (origin_or_address(document_url) != origin_or_address(load.address)) return false;
  return load.replaced.empty() || without_fragment(document_url) != without_fragment(load.replaced) ||
         without_fragment(load.address) == without_fragment(load.replaced);
}

enum class LoadingTitle { NoLoad, Kept, NotTheLoadingDocument };

// Keeps the loading document's title for its visit.
LoadingTitle note_loading_title(const AppHost& app, const std::string& label, const std::string& title,
                                std::string_view document_url) {
  auto titles = loading_titles(app);
  std::lock_guard lock(titles->mutex);
  auto it = titles->loads.find(label);
  if (it == titles->loads.end()) return LoadingTitle::NoLoad;
  if (!is_loading_document(it->second, document_url)) return LoadingTitle::NotTheLoadingDocument;
  it->second.title = title;
  return LoadingTitle::Kept;
}

// A new document replaced the one on screen while the load runs.
void note_loading_commit(const AppHost& app, const std::string& label) {
  auto titles = loading_titles(app);
  std::lock_guard lock(titles->mutex);
  if (auto it = titles->loads.find(label); it != titles->loads.end()) it->second.committed = true;
}

// The finished load's document (no title and not committed when no start
// was heard); its load is over.
LoadingDocument end_loading_document(const AppHost& app, const std::string& label) {
  auto titles = loading_titles(app);
  std::lock_guard lock(titles->mutex);
  auto node = titles->loads.extract(label);
  return node.empty() ? LoadingDocument{} : std::move(node.mapped());
}

void save_session(const AppHost& app) { tab_actions_of(app).save_session(app); }

void set_tab_loading(const AppHost& app, BrowserState& state, std::string_view label, bool loading) {
  tab_actions_of(app).set_tab_loading(app, state, label, loading);
}

enum class AddressNews : std::uint8_t { Named, Moved, Committed };

// The tab's address from the engine: an address it names, the document on
// screen moving within itself, or a document's that committed. Only a web
// tab follows its page.
void take_tab_address(const AppHost& app, BrowserState& state, std::string_view label, std::string_view address,
                      AddressNews news) {
  const std::string_view trimmed = text::trim(address);
  if (trimmed.empty()) return;
  const std::optional<std::string> kept = page_address_to_keep(address);
  if (!kept) return;
  const bool changed = with_tab_by_label(state, label, [&](TabRecord& tab) {
                         if (tab.target.kind != TabTarget::Kind::Web) return false;
                         const bool was_kept = !tab.awaited;
                         if (tab.url == *kept && (news == AddressNews::Named || was_kept)) return false;
                         switch (news) {
                           case AddressNews::Named: note_tab_address(tab, *kept); break;
                           case AddressNews::Moved: tab_document_moved(tab, *kept); break;
                           case AddressNews::Committed: tab_document_committed(tab, *kept); break;
                         }
                         return true;
                       }).value_or(false);
  if (!changed) return;
  emit_tabs_changed_for_tab(app, label);
  save_session(app);
}

// The navigation the tab awaited is no longer under way and never committed:
// the tab is back at the document on screen. Answers whether it awaited one.
bool abandon_tab_navigation(const AppHost& app, BrowserState& state, std::string_view label,
                            const std::string& document) {
  const std::string kept = page_address_to_keep(document).value_or("");
  const bool changed = with_tab_by_label(state, label, [&](TabRecord& tab) {
                         return tab_navigation_abandoned(tab, kept);
                       }).value_or(false);
  if (!changed) return false;
  emit_tabs_changed_for_tab(app, label);
  save_session(app);
  return true;
}

// The page-load and title hooks: they feed the loading document's record.
void add_loading_hooks(const AppHost& app, const std::string& built_in, PagePrivacy privacy,
                       host::ContentHooks& hooks) {
  // The framework keeps the hooks inside the webview: they must not keep the
  // application alive themselves. They act for the window that holds the
  // tab when they are called (a moved tab takes its page along).
  const WeakApp weak(app);
  hooks.page_load = [weak, built_in, privacy](const host::HostWebview& webview, const host::PageLoad& load) {
    auto app = weak.lock();
    if (!app) return;
    on_content_page_load(*app, content_tab::window_of_page(*app, webview.label(), built_in), webview.label(), load,
                         privacy);
  };
  hooks.committed = [weak, built_in](const host::HostWebview& webview, const host::DocumentCommitted& commit) {
    auto app = weak.lock();
    if (!app) return;
    on_document_committed(*app, content_tab::window_of_page(*app, webview.label(), built_in), webview.label(),
                          commit);
  };
  hooks.navigation_downloaded = [weak](const host::HostWebview& webview, const host::NavigationDownloaded& download) {
    auto app = weak.lock();
    return app ? on_navigation_downloaded(*app, webview.label(), download) : host::NavigationDecision::Proceed;
  };
  // A navigation that went no further (a refused redirect, Stay on the
  // page's leave-page question) is over: the tab is back at the document on
  // screen.
  hooks.navigation_abandoned = [weak](const host::HostWebview& webview, const std::string& document) {
    auto app = weak.lock();
    if (!app) return;
    auto state = browser_state_or_null(*app);
    if (!state) return;
    abandon_tab_navigation(*app, *state, webview.label(), document);
    // No load of it goes on to end: the tab is done loading.
    tab_actions_of(*app).set_tab_loading(*app, *state, webview.label(), false);
  };
  hooks.title_changed = [weak](const host::HostWebview& webview, const std::string& title,
                                const std::string& document_url) {
    if (auto app = weak.lock()) on_document_title_changed(*app, webview.label(), title, document_url);
  };
}

// Whether a navigation of the tab's webview has started and its document
// not yet replaced the one on screen; answers what it was.
bool set_navigation_pending(BrowserState& state, const std::string& label, bool pending) {
  return with_tab_by_label(state, label, [pending](TabRecord& tab) {
           return std::exchange(tab.navigation_pending, pending);
         }).value_or(false);
}

void clear_tab_page_facts(const AppHost& app, BrowserState& state, const std::string& label) {
  const bool had_favicon = with_tab_by_label(state, label, [](TabRecord& tab) {
                             const bool had = tab.favicon.has_value();
                             tab.favicon.reset();
                             return had;
                           }).value_or(false);
  if (had_favicon) emit_tabs_changed_for_tab(app, label);
  const bool had_fields = with_tab_by_label(state, label, [](TabRecord& tab) {
                            const bool had = !tab.autofill.empty();
                            tab.autofill.clear();
                            return had;
                          }).value_or(false);
  if (had_fields) emit_tabs_changed_for_tab(app, label);
}

// Visits are recorded once a page commits: a finished load is one when its
// document loaded, or committed before the load was stopped. A navigation
// that failed (the engine's error page), or that never committed (stopped
// before its answer, a download, an empty answer), is none.
bool load_is_visit(host::LoadEnd end, bool committed) {
  switch (end) {
    case host::LoadEnd::Loaded: return true;
    case host::LoadEnd::Stopped: return committed;
    case host::LoadEnd::Failed: break;
  }
  return false;
}

// The one path by which a page load reaches the history.
void record_visit(const AppHost& app, BrowserState& state, const std::string& window_label,
                  const std::string& label, const host::PageLoad& finished, const LoadingDocument& document) {
  if (!load_is_visit(finished.end, document.committed)) return;
  const std::string& reported = finished.url;
  const std::string& title = document.title;
  auto store = managed_store_of(app);
  if (!store) return;
  // The history keeps what a tab keeps: a web address, or "about:blank".
  const std::optional<std::string> address = page_address_to_keep(reported);
  if (!address) return;
  const std::optional<std::uint64_t> predecessor = state.strips.with([&](std::vector<WindowTabs>& strips) {
    const TabRecord* tab = find_tab(strip_for_window(strips, window_label), label);
    return tab ? tab->predecessor_visit_id : std::nullopt;
  });
  // The Store's writer keeps history writes in order: no older copy
  // replaces a newer file. The sign-in's authorize page is kept without the
  // state its query carries.
  const auto rules = navigation_rules(app);
  (void)record_page_visit(*store, PageVisit{address_to_keep(*address, rules), window_label, label, predecessor},
                          address_to_keep(title, rules));
}

}  // namespace

void on_content_page_load(const AppHost& app, const std::string& window_label, const std::string& label,
                          const host::PageLoad& load, PagePrivacy privacy) {
  const std::string& address = load.url;
  if (load.phase == host::PageLoadPhase::Started) velmoray::clear_velmoray_activity(label);
  if (load.phase == host::PageLoadPhase::Finished) {
    if (auto webview = app.find_webview(label)) app.spawn_task(probe_after_page_load(app, *webview));
  }
  auto state = browser_state_or_null(app);
  if (load.phase == host::PageLoadPhase::Started) {
    log::log_line(load_started_line(address, navigation_rules(app), privacy));
    std::string replaced;
    if (state) replaced = with_tab_by_label(*state, label, [](TabRecord& tab) { return tab.url; }).value_or("");
    begin_loading_title(app, label, address, std::move(replaced));
    if (!state) return;
    (void)set_navigation_pending(*state, label, true);
    set_tab_loading(app, *state, label, true);
    // Only the backend's own load of an address the browser chose names its
    // target as it starts. Every other navigation (a history step or a
    // reload, whoever asked for it, and the page's own) leaves the document on
    // screen in the field until its own document commits, and takes the
    // place of the one the tab awaited: that one's address goes, for the
    // document on screen.
    if (load.kind == host::NavigationKind::AddressLoad) record_tab_url(app, *state, label, address);
    else if (!load.redirect && !load.document.empty()) abandon_tab_navigation(app, *state, label, load.document);
    clear_tab_page_facts(app, *state, label);
    drop_tab_permission_prompts(app, label);
    if (privacy == PagePrivacy::Private) start_forced_dark_task(app, label);
    apply_site_switches_while_loading(app, window_label, label, app.webview_url(label).value_or(""), address);
    return;
  }
  const LoadingDocument document = end_loading_document(app, label);
  if (auto parsed = url::parse(address)) {
    if (auto callback = sign_in_callback_from_redirect_page(*parsed, navigation_rules(app))) {
      handle_sign_in_callback_url(app, callback->href());
      return;
    }
  }
  if (!state) return;
  // A navigation that never committed leaves the document it would have
  // replaced, with that site's switches again.
  if (set_navigation_pending(*state, label, false)) apply_site_switches(app, window_label, label, address);
  set_tab_loading(app, *state, label, false);
  // A load that stopped while the tab awaits no address of its own (another
  // navigation took its place, or its redirect went no further) leaves the
  // document on screen, or nothing to name when there is none, even where
  // the engine still names the address it was sent to.
  const bool stopped = load.end != host::LoadEnd::Loaded;
  const bool awaits = with_tab_by_label(*state, label, [](TabRecord& tab) {
                        return tab.awaited.has_value();
                      }).value_or(false);
  record_tab_url(app, *state, label, stopped && !awaits ? load.document : address);
  if (window_keeps_records(*state, window_label)) {
    record_visit(app, *state, window_label, label, load, document);
  }
  repeat_find_after_load(app, window_label);
}

void on_document_committed(const AppHost& app, const std::string& window_label, const std::string& label,
                           const host::DocumentCommitted& commit) {
  // A new document ends the wait for one and runs with its own site's
  // switches; the document on screen moving within itself changes neither.
  if (!commit.same_document) {
    apply_site_switches(app, window_label, label, commit.url);
    note_loading_commit(app, label);
  }
  auto state = browser_state_or_null(app);
  if (!state) return;
  if (!commit.same_document) (void)set_navigation_pending(*state, label, false);
  take_tab_address(app, *state, label, commit.url,
                   commit.same_document ? AddressNews::Moved : AddressNews::Committed);
}

host::NavigationDecision on_navigation_downloaded(const AppHost& app, const std::string& label,
                                                  const host::NavigationDownloaded& download) {
  auto state = browser_state_or_null(app);
  if (!state) return host::NavigationDecision::Proceed;
  // The document on screen as the tab keeps addresses; a page of another
  // kind is none the tab could name.
  const std::string document = page_address_to_keep(download.document).value_or("");
  struct Outcome {
    bool starts = true;
    bool changed = false;
    // The tab was opened for this address and has shown nothing else.
    bool opened_for_it = false;
    std::string tab_id;
  };
  const Outcome outcome = with_tab_by_label(*state, label, [&](TabRecord& tab) {
                            const bool awaited = tab.awaited.has_value();
                            const std::string url = tab.url, title = tab.title;
                            const bool opened_for_it =
                                document.empty() && tab.target_history.size() == 1 &&
                                tab.target.kind == TabTarget::Kind::Web && tab.awaited &&
                                tab.awaited->source == AddressSource::Browser;
                            const bool starts = tab_navigation_downloaded(tab, document);
                            return Outcome{starts, awaited || tab.url != url || tab.title != title, opened_for_it,
                                           tab.id};
                          }).value_or(Outcome{});
  if (!outcome.starts) {
    log::log_line("[DOWNLOAD] refused: a tab the browser loaded by itself answered with a file");
  }
  if (outcome.changed) {
    emit_tabs_changed_for_tab(app, label);
    save_session(app);
  }
  // A tab the browser opened for the address alone (a download's Retry)
  // has shown nothing and would show nothing but a blank page: it closes
  // once the download is under way, as the user's close would. A tab that
  // showed something before (a New Tab page the address was typed into)
  // stays, and so does a page's link opened in a new tab, which shows the
  // blank page.
  if (outcome.starts && outcome.opened_for_it) {
    tab_actions_of(app).tab_menu_action(app, "ctx-tab-close", outcome.tab_id);
  }
  return outcome.starts ? host::NavigationDecision::Proceed : host::NavigationDecision::Cancel;
}

void on_document_title_changed(const AppHost& app, const std::string& label, const std::string& title,
                               const std::string& document_url) {
  auto state = browser_state_or_null(app);
  if (!state) return;
  if (text::trim(title).empty()) return;
  // While the document loads its visit is not recorded yet: the title goes
  // with the visit when the load finishes. The document it replaces may still
  // report a title meanwhile; that one is neither the tab's nor the visit's.
  const LoadingTitle noted = note_loading_title(app, label, title, document_url);
  if (noted == LoadingTitle::NotTheLoadingDocument) return;
  const bool loading = noted == LoadingTitle::Kept;
  const bool changed = with_tab_by_label(*state, label, [&](TabRecord& tab) {
                         if (tab.title == title) return false;
                         tab.title = title;
                         return true;
                       }).value_or(false);
  // Once loaded, the title reaches the document's visit even when the tab
  // already showed the same text (a page before it had that title).
  if (!changed && loading) return;
  const std::optional<std::string> window_label = state->strips.with([&](std::vector<WindowTabs>& strips) {
    for (const WindowTabs& strip : strips) {
      for (const TabRecord& tab : strip.tabs) {
        if (tab.label == label) return std::optional(strip.label);
      }
    }
    return std::optional<std::string>();
  });
  if (window_label) {
    const std::optional<std::string> address = state->strips.with([&](std::vector<WindowTabs>& strips) {
      const TabRecord* tab = find_tab(strip_for_window(strips, *window_label), label);
      return tab ? std::optional(tab->url) : std::nullopt;
    });
    // A private window's titles stay out of the history on disk.
    if (!loading && address && !is_private_window(*state, *window_label)) {
      if (auto store = managed_store_of(app)) {
        // The engine's stand-in title is the address itself: kept the same way.
        const auto rules = navigation_rules(app);
        (void)record_page_title(*store, label, address_to_keep(*address, rules), address_to_keep(title, rules));
      }
    }
    // The engine's PDF viewer names its document once it has read it, after
    // the load: a search that found nothing before looks again.
    if (!loading) repeat_empty_find_after_title(app, *window_label, label);
  }
  if (!changed) return;
  emit_tabs_changed_for_tab(app, label);
  save_session(app);
}

void record_tab_url(const AppHost& app, BrowserState& state, std::string_view label, std::string_view address) {
  take_tab_address(app, state, label, address, AddressNews::Named);
}

void record_reported_tab_url(const AppHost& app, BrowserState& state, std::string_view label,
                             std::string_view reported, std::string_view sender_url) {
  if (reported.empty() || reported != sender_url) return;
  record_tab_url(app, state, label, reported);
}

host::Result<BuiltContentWebview> build_content_webview(const AppHost& app, BrowserState& state,
                                                        const host::HostWindow& window,
                                                        const std::string& window_label, const std::string& tab_id,
                                                        const url::Url& address, bool visible,
                                                        AddressSource source) {
  // Only a content webview is the tab's; any other webview with the label
  // makes the framework refuse the build below.
  if (auto existing = app.find_webview(tab_id); existing && existing->kind() == host::WebviewKind::Content) {
    return BuiltContentWebview{*existing, false};
  }

  const TabActions& actions = tab_actions_of(app);
  const ContentPlacement placement = actions.content_placement(window, state, window_label);
  const WindowStorage storage = window_storage(state, window_label);
  const PagePrivacy privacy = storage.is_private() ? PagePrivacy::Private : PagePrivacy::Ordinary;
  const std::shared_ptr<Store> store = managed_store_of(app);
  const bool autofill = store ? read_setting(*store, &SettingsFile::autofill) : true;

  host::ContentWebviewConfig config;
  config.label = tab_id;
  config.url = address.href();
  config.user_agent = content_user_agent(app.engine_version().value_or(""));
  config.data_directory = storage.is_private() ? std::nullopt : storage.directory;
  config.private_session = storage.private_session;
  config.init_scripts = {content_script(shortcut_token(), autofill), find_engine_script(),
                         storage.is_private() ? std::string(dark_scheme_shim()) : std::string()};
  config.bounds = placement.bounds;
  config.visible = visible;
  config.kept_address = source == AddressSource::Document;
  config.hooks = content_hooks(app, window_label, tab_id, privacy);
  add_loading_hooks(app, window_label, privacy, config.hooks);

  auto built = app.create_content_webview(window_label, std::move(config));
  if (!built) return std::unexpected(built.error());
  actions.place_content_webview(*built, placement);

  if (const auto zoom = window_page_zoom(app, state, window_label)) (void)built->set_zoom(*zoom);

  // Engine handlers in their fixed order: the request filter, the page
  // reports, then the rest; the permission hook stays last.
  wire_navigation_completed(app, tab_id, window_label);
  wire_favicon_changed(app, tab_id);
  attach_download_starting_handler(app, *built, [weak = WeakApp(app), tab_id, built_in = window_label] {
    auto app = weak.lock();
    return app ? content_tab::window_of_page(*app, tab_id, built_in) : built_in;
  });
  actions.watch_tab_audio(app, tab_id);
  velmoray::install_request_filter(app, tab_id);
  install_page_report_handler(app, tab_id, window_label);
  wire_context_menu_requested(app, tab_id, window_label);
  wire_zoom_requested(app, tab_id, window_label);
  if (storage.is_private()) start_forced_dark_task(app, tab_id);
  apply_site_switches(app, window_label, tab_id, address.href());
  install_permission_handler(app, tab_id, privacy);
  return BuiltContentWebview{*built, true};
}

std::optional<TabTarget> typed_target(const AppHost& app, const TypedText& input) {
  const std::shared_ptr<Store> store = managed_store_of(app);
  const SearchEngine engine = store ? read_setting(*store, &SettingsFile::search_engine) : SearchEngine::Google;
  return resolve_typed_text(input, engine);
}

host::Result<> navigate_tab_to_input(const AppHost& app, BrowserState& state, const std::string& tab_id,
                                     const TypedText& input) {
  auto target = typed_target(app, input);
  if (!target) return std::unexpected(std::string("empty address"));
  return navigate_tab_to(app, state, tab_id, *target, true);
}

ContentWebviews browser_content_webviews() {
  ContentWebviews content;
  content.build = [](const AppHost& app, BrowserState& state, const host::HostWindow& window,
                     const std::string& window_label, const std::string& webview_label,
                     const std::string& url, AddressSource source, bool visible) -> host::Result<ContentWebview> {
    auto address = url::parse(url);
    if (!address) return std::unexpected("invalid url `" + url + "`: " + std::string(url::error_text(address.error())));
    auto built = build_content_webview(app, state, window, window_label, webview_label, *address, visible, source);
    if (!built) return std::unexpected(built.error());
    return ContentWebview{built->webview, built->created};
  };
  content.ask_to_close = page_lets_tab_close;
  content.let_go = let_page_go;
  content.ask_to_release = page_lets_tab_go_unattended;
  return content;
}

}  // namespace parvello
