/*
 * Keeps engine permission requests in one list until they are answered or their tab is dropped.
 * Grouping is not stored: a key text computed from tab and origins is compared whenever a group is
 * needed, and prompts are rebuilt from the list on each call. The public methods take the mutex
 * themselves and return copies or moved-out requests, so callers work on the results without the
 * lock. The free functions on keys and prompts do not lock.
 */
#include "src/permission_engine/permission_broker.h"

#include <algorithm>

namespace parvello {

namespace {

std::string key_text(const std::optional<SiteOrigin>& origin) { return origin ? site_key(*origin) : std::string(); }

}  // namespace

std::string permission_request_key(const PendingPermissionRequest& request) {
  return request.tab_id + '\x01' + key_text(request.requester) + '\x01' + key_text(request.top_level);
}

// One pass collects the whole group. The earliest match supplies the id, tab and origins, and
// later matches can add kinds.
std::optional<PermissionPrompt> permission_prompt_for_key(const std::vector<PendingPermissionRequest>& waiting,
                                                          const std::string& key) {
  const PendingPermissionRequest* first = nullptr;
  PermissionPrompt prompt;
  for (const PendingPermissionRequest& request : waiting) {
    if (permission_request_key(request) != key) continue;
    if (!first) {
      first = &request;
      // Without a requester there is no origin to show, and the dereference after the loop would
      // have nothing to read.
      if (!request.requester) return std::nullopt;
    }
    // A kind is listed once, and its phrase is added in the same step, so kinds and phrases stay
    // parallel by index.
    if (std::find(prompt.kinds.begin(), prompt.kinds.end(), request.kind) == prompt.kinds.end()) {
      prompt.kinds.push_back(request.kind);
      prompt.phrases.emplace_back(permission_kind_phrase(request.kind));
    }
  }
  if (!first) return std::nullopt;
  prompt.id = first->id;
  prompt.tab_id = first->tab_id;
  prompt.origin = site_key(*first->requester);
  prompt.top_level_origin = key_text(first->top_level);
  prompt.third_party = !prompt.top_level_origin.empty() && prompt.top_level_origin != prompt.origin;
  return prompt;
}

PermissionPrompt PermissionBroker::register_request(std::string tab_id, SiteOrigin requester,
                                                    std::optional<SiteOrigin> top_level, PermissionKind kind) {
  PendingPermissionRequest request{std::move(tab_id), std::move(requester), std::move(top_level), kind, 0};
  // Computed after the strings and origins were moved into the request, since the parameters no
  // longer hold them.
  const std::string key = permission_request_key(request);
  std::lock_guard lock(mutex_);
  auto same = std::find_if(waiting_.begin(), waiting_.end(),
                           [&](const PendingPermissionRequest& r) { return permission_request_key(r) == key; });
  // fetch_add returns the value before the addition, so the first id is 1. Lookup, numbering and
  // insertion happen under one lock; otherwise two equal requests could get different ids.
  request.id = same != waiting_.end() ? same->id : counter_.fetch_add(1) + 1;
  waiting_.push_back(std::move(request));
  // The list now holds at least this request, which has a requester, so the prompt exists.
  return *permission_prompt_for_key(waiting_, key);
}

std::vector<PermissionPrompt> PermissionBroker::prompts() {
  std::lock_guard lock(mutex_);
  // Distinct keys in order of first appearance. A linear search keeps that order, which a sorted
  // set would lose.
  std::vector<std::string> keys;
  for (const PendingPermissionRequest& r : waiting_) {
    std::string key = permission_request_key(r);
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(std::move(key));
  }
  std::vector<PermissionPrompt> out;
  for (const std::string& key : keys) {
    if (auto prompt = permission_prompt_for_key(waiting_, key)) out.push_back(std::move(*prompt));
  }
  return out;
}

std::optional<PermissionBroker::Answerable> PermissionBroker::answerable(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  auto oldest = std::find_if(waiting_.begin(), waiting_.end(),
                             [&](const PendingPermissionRequest& r) { return r.id == id; });
  if (oldest == waiting_.end()) return std::nullopt;
  // The id finds one request and the key then gathers its group. Repeated kinds stay in, unlike in
  // the prompt.
  const std::string key = permission_request_key(*oldest);
  std::optional<SiteOrigin> requester;
  std::vector<PermissionKind> kinds;
  for (const PendingPermissionRequest& r : waiting_) {
    if (permission_request_key(r) != key) continue;
    if (!requester) requester = r.requester;
    kinds.push_back(r.kind);
  }
  if (!requester) return std::nullopt;
  return Answerable{std::move(*requester), std::move(kinds)};
}

namespace {

// Moves the matching requests out and keeps the rest, both in their earlier order. The predicate
// looks at a request before it is moved. The caller must hold the mutex, as the list is replaced.
template <class Pred>
std::vector<PendingPermissionRequest> split_off(std::vector<PendingPermissionRequest>& waiting, Pred taken) {
  std::vector<PendingPermissionRequest> out;
  std::vector<PendingPermissionRequest> kept;
  for (PendingPermissionRequest& r : waiting) (taken(r) ? out : kept).push_back(std::move(r));
  waiting = std::move(kept);
  return out;
}

}  // namespace

std::vector<PendingPermissionRequest> PermissionBroker::take_id(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  return split_off(waiting_, [&](const PendingPermissionRequest& r) { return r.id == id; });
}

std::vector<PendingPermissionRequest> PermissionBroker::take_tab(const std::string& tab_id) {
  std::lock_guard lock(mutex_);
  return split_off(waiting_, [&](const PendingPermissionRequest& r) { return r.tab_id == tab_id; });
}

std::shared_ptr<PermissionBroker> permission_broker(const host::AppHost& app) {
  auto held = app.try_state<PermissionBrokerState>();
  // Null when no broker state is managed, so callers must check.
  return held ? held->broker : nullptr;
}

}  // namespace parvello
