/*
 * Runs the account page's commands as coroutines that move credential store, network and tab work
 * onto blocking tasks. Starting a sign-in saves a verifier and state first and then opens the
 * authorize page in a tab; the answer comes back later as a deep link, which wire_sign_in routes
 * to the callback handler. Status, cancel and sign-out work on the same credential store. The
 * result of a blocking task has two layers: the outer one says whether the task delivered a
 * result, the inner one is the work's own success or error sentence.
 */
#include "src/corvanta_id/identity_commands.h"

#include <array>
#include <functional>

#include "platform/facilities/deep_link.h"
#include "src/browser/content_webview.h"
#include "src/corvanta_id/account_status.h"
#include "src/corvanta_id/pending_login.h"
#include "src/corvanta_id/sign_in_callback.h"
#include "src/corvanta_id/stored_session.h"
#include "src/tab_model/browser_state.h"
#include "src/windows/session.h"
#include "src/windows/tabs.h"

namespace parvello::corvanta_id {

namespace {

using host::AppHost;
using host::Invocation;
using runtime::Task;

std::unexpected<std::string> failure(std::string text) { return std::unexpected(std::move(text)); }

// One secure-random PKCE text, or none when the random source fails.
std::optional<std::string> random_pkce_text(const AppHost& app) {
  // The buffer starts as zeros, so a failed random source has to end the function here; otherwise
  // a predictable text would be encoded.
  std::array<std::uint8_t, kPkceRandomBytes> bytes{};
  if (!app.random_bytes(bytes)) return std::nullopt;
  return pkce_text(bytes);
}

}  // namespace

// Runs inside a blocking task. Without a managed BrowserState there is no window to open the tab
// in, which is reported as an ordinary error.
std::expected<void, std::string> open_sign_in_tab(const AppHost& app, const std::string& window_label,
                                                 const std::string& url) {
  auto state = app.try_state<BrowserState>();
  if (!state) return std::unexpected(std::string("window unavailable"));
  auto opened = open_tab(app, *state, window_label, StoredAddress::built(url), false, AddressSource::Browser);
  if (!opened) return std::unexpected(opened.error());
  return {};
}

Task<Answered<void>> begin_login_command(AppHost app, const Invocation& inv) {
  // Verifier and state are two separate draws. The state travels in the URL, so it must reveal
  // nothing about the verifier, which stays in the credential store; the URL carries just its
  // hash.
  auto verifier = random_pkce_text(app);
  auto state = verifier ? random_pkce_text(app) : std::nullopt;
  if (!verifier || !state) co_return failure("Could not create secure sign-in parameters.");
  auto url = authorize_url(identity_endpoints(app).identity_origin, code_challenge(*verifier), *state);
  if (!url) co_return failure("Corvanta ID login URL is invalid");
  // This time becomes the entry's started_at, from which consume_pending_login counts the 600
  // seconds.
  auto now = unix_time_seconds();
  if (!now) co_return failure(now.error());
  const std::string pending = json::write(PendingLogin{*verifier, *state, *now});
  const CredentialBackend store = credential_backend(app);
  // Everything is captured by value because the work runs outside this coroutine's own flow.
  std::function<std::expected<void, std::string>()> save = [store, pending] {
    return store_pending_login(store, pending);
  };
  // The entry must be stored before the tab opens: a callback that found no entry would be turned
  // down as expired.
  auto stored = co_await app.spawn_blocking_task(save);
  if (!stored) co_return failure("Could not securely prepare sign-in.");
  if (!*stored) co_return failure(stored->error());
  std::function<std::expected<void, std::string>()> open = [app, window = inv.window_label, url = *url] {
    return open_sign_in_tab(app, window, url);
  };
  auto opened = co_await app.spawn_blocking_task(open);
  if (!opened) co_return failure("Could not open Corvanta ID in Parvello.");
  // The tab did not open, so no callback can be expected and the entry just stored is removed
  // again. The result of that removal is ignored, so that the user sees why the tab failed.
  if (!*opened) {
    std::function<std::expected<void, std::string>()> clear = [store] { return clear_pending_login(store); };
    (void)co_await app.spawn_blocking_task(clear);
    co_return failure("Could not open Corvanta ID in an Parvello tab: " + opened->error());
  }
  co_return Answered<void>();
}

// Once the entry is gone, a callback that still arrives from the open page is refused, since
// consume_pending_login finds nothing to match.
Task<Answered<void>> cancel_login_command(AppHost app, const Invocation&) {
  const CredentialBackend store = credential_backend(app);
  std::function<std::expected<void, std::string>()> clear = [store] { return clear_pending_login(store); };
  auto cleared = co_await app.spawn_blocking_task(clear);
  if (!cleared) co_return failure("Could not cancel Corvanta ID sign-in.");
  if (!*cleared) co_return failure(cleared->error());
  co_return Answered<void>();
}

Task<Answered<AccountStatus>> account_status_command(AppHost app, const Invocation&) {
  const CredentialBackend store = credential_backend(app);
  const IdentityEndpoints endpoints = identity_endpoints(app);
  std::function<std::expected<AccountStatus, std::string>()> work = [store, endpoints] {
    return account_status(store, endpoints);
  };
  auto status = co_await app.spawn_blocking_task(work);
  if (!status) co_return std::unexpected(std::string("Could not load Corvanta ID profile."));
  // The inner result is passed on whole, so an error sentence from account_status reaches the
  // caller unchanged. A signed-out user is a value here, not a failure.
  co_return std::move(*status);
}

// Signing out deletes the stored session entry; the work gets no endpoints, so a pending sign-in
// and the identity service's pages are left as they are.
Task<Answered<void>> sign_out_command(AppHost app, const Invocation&) {
  const CredentialBackend store = credential_backend(app);
  std::function<std::expected<void, std::string>()> work = [store] { return delete_session_entry(store); };
  auto done = co_await app.spawn_blocking_task(work);
  if (!done) co_return failure("Could not sign out of Corvanta ID.");
  if (!*done) co_return failure(done->error());
  co_return Answered<void>();
}

// The path must begin with a slash, because the origin ends without one. Label and path are taken
// by value so that the coroutine owns them while it is suspended.
Task<Answered<void>> open_identity_page(AppHost app, std::string window_label, std::string path) {
  const std::string url = identity_endpoints(app).identity_origin + path;
  std::function<std::expected<void, std::string>()> open = [app, window = std::move(window_label), url] {
    return open_sign_in_tab(app, window, url);
  };
  auto opened = co_await app.spawn_blocking_task(open);
  if (!opened) co_return failure("Could not open Corvanta ID in Parvello.");
  if (!*opened) co_return failure(opened->error());
  co_return Answered<void>();
}

// Not a coroutine itself: it copies the label out of the invocation and returns the other
// function's task.
Task<Answered<void>> open_corvanta_id_home_command(AppHost app, const Invocation& inv) {
  return open_identity_page(std::move(app), inv.window_label, "/id/home");
}

// The handler and the address filter are put in place before any link is processed. The listener
// is added before this launch's links are read.
void wire_sign_in(const AppHost& app) {
  app.manage<SignInCallbackHandler>(SignInCallbackHandler{&handle_sign_in_callback_url, identity_endpoints(app).identity_origin});
  // A tab on the authorize page is saved without the state and challenge
  // its address carries.
  app.manage<SessionAddressFilter>(
      SessionAddressFilter{[rules = navigation_rules(app)](std::string_view address) { return address_to_keep(address, rules); }});
  // The listener holds the app weakly, so it does not keep the app alive; an event that comes
  // after the app is gone does nothing.
  app.listen(std::string(facilities::kDeepLinkEvent),
             [weak = WeakApp(app)](const json::Value& payload) {
               if (auto live = weak.lock()) on_deep_link_urls(*live, payload);
             });
  // This launch's links, in order and unchecked: the completion drops what
  // is no callback.
  for (const auto& url : facilities::current_deep_links(app)) handle_sign_in_callback_url(app, url);
}

// open_identity_page is not registered, as it takes a path instead of an invocation; the home
// command reaches it with a fixed path.
void add_identity_commands(CommandHandlers& handlers) {
  handlers.add<"begin_login">(&begin_login_command);
  handlers.add<"cancel_login">(&cancel_login_command);
  handlers.add<"account_status">(&account_status_command);
  handlers.add<"sign_out">(&sign_out_command);
  handlers.add<"open_corvanta_id_home">(&open_corvanta_id_home_command);
}

}  // namespace parvello::corvanta_id
