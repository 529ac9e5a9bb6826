/*
 * Takes the messages a tab's page posts and applies them to the browser's state.
 * install_page_report_handler reads each message and spawns a task for it; handle_page_report then
 * compares the sender's address with the one recorded for the tab in BrowserState's strips, and
 * drops the report if the two belong to different documents. What passes goes by kind to the tab's
 * address, icon or autofill fields, or to a callback held in PageReportReceivers. Autofill lists
 * come from page content, so their length and their texts are bounded.
 */
#include "src/browser/page_reports.h"

#include <algorithm>
#include <array>
#include <utility>

#include "platform/text/text.h"
#include "platform/url/url.h"
#include "src/browser/content_tab.h"
#include "src/browser/content_webview.h"
#include "src/tab_model/app_handles.h"
#include "src/tab_model/page_ports.h"

namespace parvello {

namespace {

using host::AppHost;

constexpr std::size_t kMaxFields = 64;
constexpr std::size_t kMaxFieldType = 32;
constexpr std::size_t kMaxFieldName = 120;

constexpr std::array<std::string_view, 20> kFieldKinds = {
    "url",     "name",    "date",    "email",   "phone",    "ccexp",    "cccsc",    "postal",   "ccname", "search",
    "number",  "address", "country", "unknown", "username", "jobtitle", "ccnumber", "birthday", "password",
    "organization"};

// A field as the page sends it: objects only, every member a text.
struct ReportedField {
  std::string kind;
  std::string type;
  std::string name;
  static constexpr auto json_record() {
    return json::record<ReportedField>("AutofillField", json::required("kind", &ReportedField::kind),
                                       json::required("type", &ReportedField::type),
                                       json::field("name", &ReportedField::name))
        .objects_only();
  }
};

bool is_field_kind(std::string_view kind) {
  return std::find(kFieldKinds.begin(), kFieldKinds.end(), kind) != kFieldKinds.end();
}

// What stays the same while a document stays: its origin, since a move
// within the document (a fragment, the history interface) never leaves it.
// An opaque origin is told by the address, the fragment aside.
std::string document_key(std::string_view address) {
  auto parsed = url::parse(address);
  if (!parsed) return std::string(address.substr(0, address.find('#')));
  std::string origin = parsed->origin();
  // Opaque origins are all written as null, so returning that would make unrelated documents, such
  // as two data: addresses, look like the same one.
  if (origin != "null") return origin;
  const std::string& href = parsed->href();
  return href.substr(0, href.find('#'));
}

void handle_url_report(const AppHost& app, BrowserState& state, const std::string& tab_label,
                       const std::string& value, const std::string& sender_url) {
  auto parsed = url::parse(value);
  if (!parsed) return;
  // Tried before the scheme filter, and a match ends here, so the redirect page's address is not
  // recorded as the tab's.
  if (auto callback = sign_in_callback_from_redirect_page(*parsed, navigation_rules(app))) {
    handle_sign_in_callback_url(app, callback->href());
    return;
  }
  const std::string_view scheme = parsed->scheme();
  if (scheme != "http" && scheme != "https" && scheme != "about") return;
  // Only the address of the document that really sent it counts.
  record_reported_tab_url(app, state, tab_label, value, sender_url);
}

}  // namespace

bool is_page_report_kind(std::string_view kind) noexcept {
  return std::find(std::begin(kPageReportKinds), std::end(kPageReportKinds), kind) != std::end(kPageReportKinds);
}

// Accepts two shapes: a JSON string whose text is the report's own JSON, and the report directly
// as an object or array. In the first the string is unwrapped and its text parsed again; numbers,
// booleans and null give nothing.
std::optional<PageReport> read_page_report(std::string_view message_json) {
  auto message = json::parse(message_json);
  if (!message) return std::nullopt;
  json::Result<PageReport> report = std::unexpected(json::Error{});
  if (const std::string* text = message->as_string()) {
    report = json::read<PageReport>(*text);
  } else if (message->is_object() || message->is_array()) {
    report = json::read<PageReport>(message_json);
  } else {
    return std::nullopt;
  }
  if (!report) return std::nullopt;
  return std::move(*report);
}

std::vector<AutofillField> read_autofill_fields(std::string_view value) {
  auto reported = json::read<std::vector<ReportedField>>(value);
  std::vector<AutofillField> fields;
  if (!reported) return fields;
  for (auto& field : *reported) {
    // Skipped kinds do not count towards the 64: a list of 10 unknown and 70 known fields gives
    // the first 64 known ones.
    if (!is_field_kind(field.kind)) continue;
    fields.push_back(AutofillField{std::move(field.kind), std::string(text::truncate_chars(field.type, kMaxFieldType)),
                                   std::string(text::truncate_chars(field.name, kMaxFieldName))});
    if (fields.size() == kMaxFields) break;
  }
  return fields;
}

std::optional<std::string> tab_url_in_window(BrowserState& state, std::string_view window_label,
                                             std::string_view tab_label) {
  return state.strips.with([&](std::vector<WindowTabs>& strips) -> std::optional<std::string> {
    for (const WindowTabs& strip : strips) {
      if (strip.label != window_label) continue;
      for (const TabRecord& tab : strip.tabs) {
        if (tab.label == tab_label) return tab.url;
      }
      // The window was found without the tab, so the search ends; a tab of that label in another
      // window does not count.
      return std::nullopt;
    }
    return std::nullopt;
  });
}

// With a.test/old recorded, a sender at a.test/new under the same scheme has the same origin, and
// the sender's own address is returned, not the recorded one. A sender on another origin, or a tab
// not in this window, gives nothing.
std::optional<std::string> current_document_url(BrowserState& state, std::string_view window_label,
                                                std::string_view tab_label, std::string_view sender_url) {
  if (sender_url.empty()) return std::nullopt;
  const auto recorded = tab_url_in_window(state, window_label, tab_label);
  if (!recorded) return std::nullopt;
  if (document_key(sender_url) != document_key(*recorded)) return std::nullopt;
  return std::string(sender_url);
}

std::optional<std::string> window_label_of_tab(BrowserState& state, std::string_view tab_label) {
  return state.strips.with([&](std::vector<WindowTabs>& strips) -> std::optional<std::string> {
    for (const WindowTabs& strip : strips) {
      for (const TabRecord& tab : strip.tabs) {
        if (tab.label == tab_label) return strip.label;
      }
    }
    return std::nullopt;
  });
}

void set_tab_autofill(const AppHost& app, BrowserState& state, std::string_view tab_label,
                      std::vector<AutofillField> fields) {
  const bool changed = state.strips.with([&](std::vector<WindowTabs>& strips) {
    for (WindowTabs& strip : strips) {
      for (TabRecord& tab : strip.tabs) {
        if (tab.label != tab_label) continue;
        // Equal fields leave the tab alone, so a page repeating its report causes no tabs-changed
        // event.
        if (tab.autofill == fields) return false;
        tab.autofill = std::move(fields);
        return true;
      }
    }
    return false;
  });
  // Sent after the strips access has ended, when the new fields are already stored.
  if (changed) content_tab::emit_tabs_changed_for_tab(app, tab_label);
}

void handle_page_report(const AppHost& app, const std::string& window_label, const std::string& tab_label,
                        const PageReport& report, const std::string& sender_url) {
  const std::string& kind = report.kind;
  auto state = app.try_state<BrowserState>();
  if (!state) return;
  // Every report speaks for the tab's current document only: a document that
  // a navigation is replacing neither moves the tab's address nor speaks for
  // the site the tab is going to.
  const auto document_url = current_document_url(*state, window_label, tab_label, sender_url);
  if (!document_url) return;
  if (kind == "url") {
    handle_url_report(app, *state, tab_label, report.value, *document_url);
    return;
  }
  // These values go to callbacks together with the checked sender address. With no receivers
  // state, or no callback set for the kind, the report is dropped.
  if (kind == "vault-pick" || kind == "credential-submit") {
    auto receivers = app.try_state<PageReportReceivers>();
    if (!receivers) return;
    const auto receive = kind == "vault-pick" ? receivers->vault_pick : receivers->credential_submit;
    if (receive) receive(app, window_label, tab_label, *document_url, report.value);
    return;
  }
  if (kind == "icon") {
    // A page reports only the icon's address, which a private tab never takes.
    set_tab_favicon(app, *state, tab_label, host::FaviconChange{report.value, std::nullopt});
  } else if (kind == "autofill") {
    set_tab_autofill(app, *state, tab_label, read_autofill_fields(report.value));
  }
}

void install_page_report_handler(const AppHost& app, const std::string& tab_label, const std::string& built_in) {
  // The handler stays with the engine view and holds the app weakly, so it does not keep the app
  // alive by itself; once the app is gone, messages are ignored.
  const WeakApp weak(app);
  (void)app.with_native_webview(tab_label, [weak, tab_label, built_in](host::EngineWebview& engine) {
    engine.on_web_message([weak, tab_label, built_in](const host::WebMessage& message) {
      auto report = read_page_report(message.json);
      if (!report || !is_page_report_kind(report->kind)) return;
      auto app = weak.lock();
      if (!app) return;
      // Each report is its own task; no order holds between two of them.
      app->spawn_task([](AppHost app, std::string window, std::string tab, PageReport report,
                         std::string sender) -> runtime::Task<void> {
        // The coroutine lambda captures nothing and takes its arguments by value: the closure is a
        // temporary that ends with the spawning statement, while parameters live in the
        // coroutine's frame. The window label is looked up when the message arrives, so if the tab
        // has moved to another window before the task runs, the report is dropped.
        handle_page_report(app, window, tab, report, sender);
        co_return;
      }(*app, content_tab::window_of_page(*app, tab_label, built_in), tab_label, std::move(*report),
        message.source_url));
    });
  });
}

}  // namespace parvello
