// The vault's answers to two page reports: the login picker's requests
// ("vault-pick": candidates for the tab's site, or one field's value into a
// field the content script marked) and submitted logins
// ("credential-submit": an offer to save, sent to the tab's window). The
// site is always the address of the sending document as the engine gives
// it, which must be the tab's recorded address, never what the page says.
// Every refusal is silent.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "contract/records/murzen.h"
#include "platform/host/app_host.h"
#include "platform/json/json.h"

namespace parvello::murzen {

struct Pick {
  std::string request;
  std::string host;  // the page's own statement: read, never used
  std::string item_id;
  std::string field;
  std::string selector;
  static constexpr auto json_record() {
    return json::record<Pick>("Pick", json::required("request", &Pick::request), json::field("host", &Pick::host),
                              json::field("itemId", &Pick::item_id), json::field("field", &Pick::field),
                              json::field("selector", &Pick::selector))
        .objects_only();
  }
};

struct Submitted {
  std::string title;
  std::string username;
  std::string password;
  static constexpr auto json_record() {
    return json::record<Submitted>("Submitted", json::required("title", &Submitted::title),
                                   json::required("username", &Submitted::username),
                                   json::required("password", &Submitted::password))
        .objects_only();
  }
};

// "[data-parvello-fill-<digits>]" and nothing else.
bool is_fill_selector(std::string_view selector) noexcept;

// What the page is told besides the candidates: the vault is open (or the
// window private), locked, or locked in a way no unlock here would end (no
// credential store, signed out, no vault, this device not paired). The last
// is sent as a third argument, on which the page shows no popover at all.
enum class CandidatesLock { Open, Locked, CannotUnlock };

// The answer scripts, their texts written by the JSON writer.
std::string candidates_script(const std::string& candidates_json, CandidatesLock lock);
std::string fill_script(std::string_view origin, std::string_view selector, std::string_view value);

// The offer for a submission from a tab at `tab_url`, before the private
// window and settings checks; none when the submission gives no offer.
std::optional<PasswordSaveOffer> build_password_save_offer(std::string_view tab_label, std::string_view tab_url,
                                                           const Submitted& submitted);

// `document_url` is the engine's address of the document that sent the
// report, already checked to be the tab's current document.
void handle_vault_pick(const host::AppHost& app, const std::string& window_label, const std::string& tab_label,
                       const std::string& document_url, const std::string& value);
void offer_password_save(const host::AppHost& app, const std::string& window_label, const std::string& tab_label,
                         const std::string& document_url, const std::string& value);
void emit_password_save_offer(const host::AppHost& app, const std::string& window_label,
                              const PasswordSaveOffer& offer);

// The setup step's part: hands the two kinds of page reports to these.
void wire_vault_page_answers(const host::AppHost& app);

}  // namespace parvello::murzen
