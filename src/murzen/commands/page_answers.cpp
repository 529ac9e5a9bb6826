/*
 * Answers two kinds of reports that pages send. A vault pick is parsed, tied to the host of the
 * sending document and answered with a script evaluated in that tab: either a candidate list or
 * one revealed field. A submitted login is checked against limits, address, window and settings,
 * and then goes as an event to the window, not back to the page. wire_vault_page_answers registers
 * both handlers with the host.
 */
#include "src/murzen/commands/page_answers.h"

#include <algorithm>

#include "src/dispatch/event_emit.h"
#include "platform/text/text.h"
#include "platform/url/url.h"
#include "src/browser/page_reports.h"
#include "src/corvanta_id/stored_session.h"
#include "src/murzen/commands/device_key.h"
#include "src/murzen/commands/vault_commands.h"
#include "src/murzen/commands/vault_lookup.h"
#include "src/store/settings.h"
#include "src/tab_model/app_handles.h"

namespace parvello::murzen {

namespace {

using host::AppHost;

// The limits count characters, not bytes. A longer password means no offer at all, while title and
// username are merely cut.
constexpr std::size_t kMaxPassword = 4096;
constexpr std::size_t kMaxTitle = 160;
constexpr std::size_t kMaxUsername = 512;

constexpr std::string_view kFillPrefix = "[data-parvello-fill-";

// Plain comparisons also hold for negative char values, where std::isdigit would be undefined, so
// the bytes of non-ASCII digits are refused.
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// A JSON string literal; "" should the writer refuse the text.
std::string string_literal(std::string_view text) {
  json::Writer w(false);
  w.write_string(text);
  std::string literal = w.take();
  return literal.empty() ? std::string("\"\"") : literal;
}

// The sending document's address, parsed, with a host.
std::optional<url::Url> document_address(const std::string& document_url) {
  auto parsed = url::parse(document_url);
  // An empty host is refused as well, because the vault is searched by host.
  if (!parsed || !parsed->has_host() || parsed->host().empty()) return std::nullopt;
  return std::move(*parsed);
}

bool tab_is_private(BrowserState& state, const std::string& tab_label) {
  auto window = window_label_of_tab(state, tab_label);
  return window && is_private_window(state, *window);
}

void eval_in_tab(const AppHost& app, const std::string& tab_label, const std::string& script) {
  // A closed tab's webview is gone: nothing is sent.
  if (auto webview = app.find_webview(tab_label)) (void)webview->eval(script);
}

// Whether unlocking would get anywhere on this device: the credential store
// answers, someone is signed in, this device holds its key for them, and the
// panel's last look found neither a missing vault nor a device still to pair
// nor a failed lookup. Only then does a locked vault ask the page to say so.
bool vault_can_unlock_here(const CredentialStore& store, VaultState& vault) {
  // The status is copied out under the lock, so the lock is not held during the credential store
  // reads below, which may block.
  const VaultStatus status = vault.with_lock([](VaultData& data) { return data.status; });
  if (status == VaultStatus::NoVault || status == VaultStatus::NotEnrolled || status == VaultStatus::Unavailable) {
    return false;
  }
  auto session = corvanta_id::current_session(store);
  // Two layers are tested: whether the read worked, and whether it found a session.
  if (!session || !*session) return false;
  auto device_key = load_device_key(store, (*session)->user_id);
  return device_key && *device_key;
}

void answer_candidates(const AppHost& app, BrowserState& state, const std::string& tab_label, const url::Url& address) {
  // Tested before the vault is consulted: a private window gets an empty list marked open,
  // whatever the vault holds.
  if (tab_is_private(state, tab_label)) {
    eval_in_tab(app, tab_label, candidates_script("[]", CandidatesLock::Open));
    return;
  }
  const VaultStateHandle vault = managed_vault_state(app);
  // Collected before the lock test because the locked answers carry the list too.
  const std::string matches = vault_candidates_json(vault_matches_for_host(*vault, address.host()));
  if (vault_is_unlocked(*vault)) {
    eval_in_tab(app, tab_label, candidates_script(matches, CandidatesLock::Open));
    return;
  }
  // The credential store may block: it is read on the blocking pool.
  app.spawn_task([](AppHost app, CredentialStore store, VaultStateHandle vault, std::string tab,
                    std::string matches) -> runtime::Task<void> {
    // The coroutine lambda captures nothing: its parameters are kept in the coroutine frame,
    // whereas captures would vanish with the temporary lambda once the task suspends. The job
    // copies the shared handle in turn, so the vault state lives until it has run.
    std::function<bool()> job = [store, vault] { return vault_can_unlock_here(store, *vault); };
    auto can = co_await app.spawn_blocking_task(job);
    // A job that gave no answer counts the same as one that answered false.
    const CandidatesLock lock = can && *can ? CandidatesLock::Locked : CandidatesLock::CannotUnlock;
    eval_in_tab(app, tab, candidates_script(matches, lock));
  }(app, vault_environment(app).store, vault, tab_label, matches));
}

void answer_fill(const AppHost& app, BrowserState& state, const std::string& tab_label, const url::Url& address,
                 const Pick& pick) {
  // The selector comes from the page, so it has to have the exact marker form before anything is
  // looked up. From here on a refusal sends no script, unlike for candidates.
  if (!is_fill_selector(pick.selector)) return;
  if (tab_is_private(state, tab_label)) return;
  // The reference stays valid after the temporary handle is gone because the host keeps its own
  // copy of it.
  VaultState& vault = *managed_vault_state(app);
  // Only a login of this tab's site is ever revealed to its page.
  const auto matches = vault_matches_for_host(vault, address.host());
  const bool of_this_site = std::any_of(matches.begin(), matches.end(),
                                        [&](const ItemSummary& summary) { return summary.id == pick.item_id; });
  if (!of_this_site) return;
  auto value = reveal_item_field(vault, pick.item_id, pick.field);
  // Ends both a failed reveal and a field that has no value.
  if (!value || !*value) return;
  eval_in_tab(app, tab_label, fill_script(address.origin(), pick.selector, **value));
}

}  // namespace

bool is_fill_selector(std::string_view selector) noexcept {
  if (!selector.starts_with(kFillPrefix) || !selector.ends_with(']')) return false;
  // The prefix holds no closing bracket, so passing both tests above means at least 21 characters
  // and the subtraction cannot wrap. For "[data-parvello-fill-42]" it is 23 - 20 - 1 = 2, leaving
  // "42".
  const std::string_view digits = selector.substr(kFillPrefix.size(), selector.size() - kFillPrefix.size() - 1);
  // all_of is true for an empty range, so without the first test "[data-parvello-fill-]" would
  // pass.
  return !digits.empty() && std::all_of(digits.begin(), digits.end(), is_ascii_digit);
}

// candidates_json is inserted as it stands and must already be valid JSON. The && guard makes the
// script do nothing on a page that lacks the function.
std::string candidates_script(const std::string& candidates_json, CandidatesLock lock) {
  std::string script = "window.__parvelloCandidates && window.__parvelloCandidates(" + candidates_json + ", ";
  switch (lock) {
    case CandidatesLock::Open:
      return script + "false);";
    case CandidatesLock::Locked:
      return script + "true);";
    // The second argument stays false here although the vault is locked; the third one is what
    // tells this case from Open.
    case CandidatesLock::CannotUnlock:
      break;
  }
  return script + "false, true);";
}

std::string fill_script(std::string_view origin, std::string_view selector, std::string_view value) {
  // A page that navigated away between the reveal and the evaluation is
  // another origin and gets nothing.
  return "location.origin === " + string_literal(origin) + " && window.__parvelloFill && window.__parvelloFill(" +
         string_literal(selector) + ", " + string_literal(value) + ");";
}

std::optional<PasswordSaveOffer> build_password_save_offer(std::string_view tab_label, std::string_view tab_url,
                                                           const Submitted& submitted) {
  // Too long a password is refused rather than cut, since a shortened one would not log anyone in.
  if (submitted.password.empty() || text::char_count(submitted.password) > kMaxPassword) return std::nullopt;
  auto address = url::parse(tab_url);
  if (!address) return std::nullopt;
  if (address->scheme() != "http" && address->scheme() != "https") return std::nullopt;
  PasswordSaveOffer offer;
  offer.tab_id = std::string(tab_label);
  const std::string_view title = text::truncate_chars(submitted.title, kMaxTitle);
  // The title is cut before it is tested for blanks, so one whose first 160 characters are spaces
  // falls back to the host. Otherwise the cut text is kept with its blanks.
  offer.title = text::trim(title).empty() ? std::string(address->host()) : std::string(title);
  offer.username = std::string(text::truncate_chars(submitted.username, kMaxUsername));
  offer.password = submitted.password;
  offer.url = address->origin();
  return offer;
}

void handle_vault_pick(const AppHost& app, const std::string& /*window_label*/, const std::string& tab_label,
                       const std::string& document_url, const std::string& value) {
  auto pick = json::read<Pick>(value);
  if (!pick) return;
  auto state = app.try_state<BrowserState>();
  if (!state) return;
  auto address = document_address(document_url);
  if (!address) return;
  // Any other request word falls through without an answer.
  if (pick->request == "candidates") {
    answer_candidates(app, *state, tab_label, *address);
  } else if (pick->request == "fill") {
    answer_fill(app, *state, tab_label, *address, *pick);
  }
}

void offer_password_save(const AppHost& app, const std::string& window_label, const std::string& tab_label,
                         const std::string& document_url, const std::string& value) {
  auto submitted = json::read<Submitted>(value);
  if (!submitted) return;
  // build_password_save_offer tests this too; here it ends the work before any state is fetched.
  if (submitted->password.empty() || text::char_count(submitted->password) > kMaxPassword) return;
  auto state = app.try_state<BrowserState>();
  if (!state) return;
  auto offer = build_password_save_offer(tab_label, document_url, *submitted);
  if (!offer) return;
  if (is_private_window(*state, window_label)) return;
  auto store = managed_store_of(app);
  // Both settings must be on, and without a store there is no offer.
  if (!store || !store->read_settings([](const SettingsFile& s) { return s.autofill && s.password_save_offers; })) return;
  emit_password_save_offer(app, window_label, *offer);
}

void emit_password_save_offer(const AppHost& app, const std::string& window_label, const PasswordSaveOffer& offer) {
  send_event_to<"password-save-offer">(app, window_label, offer);
}

void wire_vault_page_answers(const AppHost& app) {
  // The two handlers have the same signature and are placed by position, so swapping them would
  // still compile and send each report to the wrong one.
  app.manage<PageReportReceivers>(PageReportReceivers{&handle_vault_pick, &offer_password_save});
}

}  // namespace parvello::murzen
