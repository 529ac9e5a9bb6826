// The permission broker: engine permission requests that wait for the
// user's answer. Requests of one tab, one requesting origin and one
// top-level origin share one id and one prompt.
//
// The mutex guards the waiting list only; it is never held while a job is
// posted, an event is sent or a site store's lock is taken.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "contract/records/permissions.h"
#include "platform/host/app_host.h"
#include "src/permissions/permission_kind.h"
#include "src/permissions/site_origin.h"

namespace parvello {

struct PendingPermissionRequest {
  std::string tab_id;  // also the label of the tab's content webview
  std::optional<SiteOrigin> requester;  // the asking frame's origin; always present in the broker
  std::optional<SiteOrigin> top_level;  // the tab's page at the time of the request
  PermissionKind kind = PermissionKind::Unknown;
  std::uint64_t id = 0;
};

// Tab id, U+0001, requester key text, U+0001, top-level key text (empty
// texts for missing origins).
std::string permission_request_key(const PendingPermissionRequest& request);

// The prompt of every waiting request with `key`; none when there is none or
// the first has no requester.
std::optional<PermissionPrompt> permission_prompt_for_key(const std::vector<PendingPermissionRequest>& waiting,
                                                          const std::string& key);

class PermissionBroker {
 public:
  // Adds a request (which has a requester): it joins the id of a waiting
  // request with its key, or takes the next id. Answers the key's prompt.
  PermissionPrompt register_request(std::string tab_id, SiteOrigin requester, std::optional<SiteOrigin> top_level,
                                    PermissionKind kind);

  // The prompts of all waiting keys, in order of each key's first request.
  std::vector<PermissionPrompt> prompts();

  // The requester and kinds (with repeats, in list order) of the key of the
  // oldest request with `id`; none when no request has it.
  struct Answerable {
    SiteOrigin requester;
    std::vector<PermissionKind> kinds;
  };
  std::optional<Answerable> answerable(std::uint64_t id);

  // Takes every request with `id`, in list order.
  std::vector<PendingPermissionRequest> take_id(std::uint64_t id);
  // Takes every request of the tab, in list order.
  std::vector<PendingPermissionRequest> take_tab(const std::string& tab_id);

 private:
  std::mutex mutex_;
  std::vector<PendingPermissionRequest> waiting_;
  std::atomic<std::uint64_t> counter_{0};
};

// The managed state holds the broker through this handle.
struct PermissionBrokerState {
  std::shared_ptr<PermissionBroker> broker = std::make_shared<PermissionBroker>();
};

std::shared_ptr<PermissionBroker> permission_broker(const host::AppHost& app);

}  // namespace parvello
