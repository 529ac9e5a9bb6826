// Page reports: what the content script of every content page posts over
// the engine's web-message channel (its address after a same-document
// navigation, its icon, its fillable fields, the login picker's requests
// and submitted logins). Each is read strictly, and a readable report of a
// known kind runs as one task on the async runtime. Every refusal is
// silent: no log line, no event, no answer to the page.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/app_host.h"
#include "platform/json/json.h"
#include "src/tab_model/browser_state.h"

namespace parvello {

struct PageReport {
  std::string kind;
  std::string value;  // empty when absent
  static constexpr auto json_record() {
    return json::record<PageReport>("PageReport", json::required("kind", &PageReport::kind),
                                    json::field("value", &PageReport::value));
  }
};

inline constexpr std::string_view kPageReportKinds[] = {"url", "icon", "autofill", "vault-pick", "credential-submit"};

// The message as the engine gives it (JSON text): a JSON string holding the
// report object's text, the object itself, or [kind, value]. Any other
// value, a member of another type than text, a key given twice or a third
// array element refuses it.
std::optional<PageReport> read_page_report(std::string_view message_json);
bool is_page_report_kind(std::string_view kind) noexcept;

// The fields of an "autofill" report: unknown kinds dropped first, then at
// most 64 kept, `type` cut to 32 and `name` to 120 scalar values. A value
// that cannot be read is an empty list.
std::vector<AutofillField> read_autofill_fields(std::string_view value);

// The vault's side of two kinds, stored in the managed state by its setup
// step; a report of a kind without a receiver is dropped. `document_url` is
// the engine's address of the document that sent the report, checked to be
// the tab's current document.
struct PageReportReceivers {
  void (*vault_pick)(const host::AppHost& app, const std::string& window_label, const std::string& tab_label,
                     const std::string& document_url, const std::string& value) = nullptr;
  void (*credential_submit)(const host::AppHost& app, const std::string& window_label, const std::string& tab_label,
                            const std::string& document_url, const std::string& value) = nullptr;
};

// Called by build_content_webview once per content webview.
void install_page_report_handler(const host::AppHost& app, const std::string& tab_label,
                                 const std::string& window_label);

// One report's work; `sender_url` is the engine's URL of the sending
// document, never the page's own statement. Every kind counts only while
// that document is still the tab's: once a navigation to another site
// starts, the tab records where it goes, and the reports of the document
// being replaced are dropped.
void handle_page_report(const host::AppHost& app, const std::string& window_label, const std::string& tab_label,
                        const PageReport& report, const std::string& sender_url);

// The sender's address when its document is the tab's current one: of the
// recorded address's origin (a document's moves within itself keep it; for
// an opaque origin, the same address, the fragment aside). None when it is
// not, or when the window or the tab is gone.
std::optional<std::string> current_document_url(BrowserState& state, std::string_view window_label,
                                                std::string_view tab_label, std::string_view sender_url);

// The recorded address of the tab with this label in that window; none when
// either is gone.
std::optional<std::string> tab_url_in_window(BrowserState& state, std::string_view window_label,
                                             std::string_view tab_label);
// The window whose strip holds the tab with this label.
std::optional<std::string> window_label_of_tab(BrowserState& state, std::string_view tab_label);

// Replaces the tab's fields and sends `tabs-changed` for its window, unless
// the list is equal.
void set_tab_autofill(const host::AppHost& app, BrowserState& state, std::string_view tab_label,
                      std::vector<AutofillField> fields);

}  // namespace parvello
