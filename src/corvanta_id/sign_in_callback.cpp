/*
 * Turns sign-in callback URLs into a token exchange or a reported failure. A deep-link payload is
 * checked as a whole, then each of its URLs gets its own completion task. The completion decodes
 * the query, consumes the pending sign-in from the credential store on a blocking task, and only
 * then looks at the error or code. The consumed verifier goes on to the exchange, which runs as a
 * further task.
 */
#include "src/corvanta_id/sign_in_callback.h"

#include <functional>

#include "platform/url/url.h"
#include "src/browser/navigation.h"
#include "src/corvanta_id/pending_login.h"
#include "src/corvanta_id/sign_in_result.h"
#include "src/corvanta_id/stored_session.h"
#include "src/corvanta_id/token_exchange.h"

namespace parvello::corvanta_id {

std::optional<std::map<std::string, std::string>> callback_parameters(std::string_view query) {
  std::map<std::string, std::string> parameters;
  while (auto pair = url::next_form_pair(query)) {
    // Names are compared after decoding, so "s%74ate" and "state" count as a repeat.
    if (!parameters.emplace(std::move(pair->name), std::move(pair->value)).second) return std::nullopt;
  }
  return parameters;
}

runtime::Task<void> complete_sign_in_callback(host::AppHost app, std::string text) {
  auto parsed = url::parse(text);
  if (!parsed || !is_sign_in_callback_url(*parsed)) co_return;
  auto parameters = callback_parameters(parsed->query().value_or(std::string_view{}));
  if (!parameters) {
    co_return report_sign_in_result(app, "Corvanta ID returned an ambiguous sign-in response. Please try again.");
  }
  ConsumeRequest request;
  if (auto state = parameters->find("state"); state != parameters->end()) request.state = state->second;
  const auto error = parameters->find("error");
  request.has_error = error != parameters->end();
  const CredentialBackend store = credential_backend(app);
  // Captures copies, so the blocking task does not depend on the coroutine's locals. A clock that
  // cannot be read is passed on as none, which counts as expired.
  std::function<std::expected<PendingLogin, std::string>()> consume = [store, request] {
    auto now = unix_time_seconds();
    return consume_pending_login(store, request, now ? std::optional<std::uint64_t>(*now) : std::nullopt);
  };
  auto consumed = co_await app.spawn_blocking_task(consume);
  // The outer result tells whether the blocking task ran, the inner one whether the pending
  // sign-in was accepted.
  if (!consumed) co_return report_sign_in_result(app, std::string("Could not read secure sign-in state."));
  if (!*consumed) co_return report_sign_in_result(app, consumed->error());
  // Checked after the state has been accepted and before the code, so a callback with both ends as
  // an error.
  if (error != parameters->end()) {
    co_return report_sign_in_result(app, error->second == "access_denied"
                                             ? "Sign-in was cancelled. You can try again when ready."
                                             : kSignInFailed);
  }
  auto code = parameters->find("code");
  // The pending sign-in is already removed here, so a later callback with a code finds none.
  if (code == parameters->end() || code->second.empty()) {
    co_return report_sign_in_result(app, "Corvanta ID did not return an authorization code. Please try again.");
  }
  app.spawn_task(exchange_authorization_code(app, code->second, (*consumed)->verifier));
}

void handle_sign_in_callback_url(const host::AppHost& app, const std::string& url) {
  // The task gets its own copies of app and url, since it may outlive the caller's references.
  app.spawn_task(complete_sign_in_callback(app, url));
}

std::optional<std::vector<std::string>> deep_link_urls(const json::Value& payload) {
  const json::Array* array = payload.as_array();
  if (!array) return std::nullopt;
  std::vector<std::string> urls;
  for (const json::Value& element : *array) {
    const std::string* text = element.as_string();
    if (!text) return std::nullopt;
    auto parsed = url::parse(*text);
    if (!parsed) return std::nullopt;
    urls.push_back(parsed->href());
  }
  return urls;
}

void on_deep_link_urls(const host::AppHost& app, const json::Value& payload) {
  auto urls = deep_link_urls(payload);
  if (!urls) return;
  for (const auto& url : *urls) handle_sign_in_callback_url(app, url);
}

}  // namespace parvello::corvanta_id
