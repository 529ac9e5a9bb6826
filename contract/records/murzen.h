// The vault's records: the panel's snapshot that the vault commands answer,
// the summary of one login that it and the lookups list, and the payload of
// `password-save-offer`, a submitted login the vault offers to keep, sent to
// the tab's window.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/json/json.h"

namespace parvello::murzen {

enum class VaultStatus : std::uint8_t {
  SignedOut = 0,
  NoVault = 1,
  NotEnrolled = 2,
  Locked = 3,
  Unlocked = 4,
  Unavailable = 5,
};

// What the vault panel shows of one decrypted item.
struct ItemSummary {
  std::string id;
  std::string item_type;  // "unknown" when the payload names none
  std::string title;
  std::vector<std::string> urls;
  std::vector<std::string> domains;      // the match domain of each URL that gives one
  std::vector<std::string> hosts;        // the host of each URL that gives one
  std::vector<std::string> field_kinds;  // fields holding a value, in name order
  std::optional<std::string> username;
  std::int64_t revision = 0;
  bool operator==(const ItemSummary&) const = default;
  static constexpr auto json_record() {
    return json::record<ItemSummary>("ItemSummary", json::required("id", &ItemSummary::id),
                                     json::required("itemType", &ItemSummary::item_type),
                                     json::required("title", &ItemSummary::title),
                                     json::required("urls", &ItemSummary::urls),
                                     json::required("domains", &ItemSummary::domains),
                                     json::required("hosts", &ItemSummary::hosts),
                                     json::required("fieldKinds", &ItemSummary::field_kinds),
                                     json::required("username", &ItemSummary::username),
                                     json::required("revision", &ItemSummary::revision))
        .objects_only();
  }
};

// The panel's view of the vault, as the status, unlock, sync, enrollment,
// lock-side and add commands answer it.
struct VaultSnapshot {
  VaultStatus status = VaultStatus::SignedOut;
  std::optional<std::string> email;
  std::optional<std::string> device_label;
  std::optional<std::string> pairing_code;
  std::vector<ItemSummary> items;
  std::uint32_t auto_lock_minutes = 1;
  std::optional<std::uint64_t> locks_at;
  std::optional<std::string> error;
  std::uint64_t unreadable_items = 0;
  std::optional<std::string> unreadable_reason;
  static constexpr auto json_record() {
    return json::record<VaultSnapshot>("VaultSnapshot", json::required("status", &VaultSnapshot::status),
                                       json::required("email", &VaultSnapshot::email),
                                       json::required("deviceLabel", &VaultSnapshot::device_label),
                                       json::required("pairingCode", &VaultSnapshot::pairing_code),
                                       json::required("items", &VaultSnapshot::items),
                                       json::required("autoLockMinutes", &VaultSnapshot::auto_lock_minutes),
                                       json::required("locksAt", &VaultSnapshot::locks_at),
                                       json::required("error", &VaultSnapshot::error),
                                       json::required("unreadableItems", &VaultSnapshot::unreadable_items),
                                       json::required("unreadableReason", &VaultSnapshot::unreadable_reason))
        .objects_only();
  }
};

struct PasswordSaveOffer {
  std::string tab_id;
  std::string title;
  std::string username;
  std::string password;
  std::string url;
  static constexpr auto json_record() {
    return json::record<PasswordSaveOffer>("PasswordSaveOffer", json::required("tabId", &PasswordSaveOffer::tab_id),
                                           json::required("title", &PasswordSaveOffer::title),
                                           json::required("username", &PasswordSaveOffer::username),
                                           json::required("password", &PasswordSaveOffer::password),
                                           json::required("url", &PasswordSaveOffer::url))
        .objects_only();
  }
};

}  // namespace parvello::murzen

template <>
struct parvello::json::EnumTexts<parvello::murzen::VaultStatus> {
  static constexpr std::pair<murzen::VaultStatus, std::string_view> values[] = {
      {murzen::VaultStatus::SignedOut, "signedOut"},     {murzen::VaultStatus::NoVault, "noVault"},
      {murzen::VaultStatus::NotEnrolled, "notEnrolled"}, {murzen::VaultStatus::Locked, "locked"},
      {murzen::VaultStatus::Unlocked, "unlocked"},       {murzen::VaultStatus::Unavailable, "unavailable"},
  };
};
