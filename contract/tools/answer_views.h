// Records of the answers whose handlers still build their JSON by hand: they
// say what that JSON is, so that the command table can name them and the
// typed client can declare them. tests/contract/answer_views_test.cpp reads each builder's
// real output as its record and writes it back byte for byte, so a builder
// that drifts from its record fails a test. Once a handler answers with a
// record of its own, its view here gives way to that record.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "contract/json_forms.h"
#include "platform/json/records.h"

namespace parvello::answer_views {

using forms::Word;

// What whats_new_state and mark_whats_new_seen answer.
struct WhatsNewState {
  std::string current_version;
  std::string notes_version;
  std::optional<std::string> seen_version;
  bool updated = false;
  bool unseen = false;
  static constexpr auto json_record() {
    return json::record<WhatsNewState>("WhatsNewState", json::required("currentVersion", &WhatsNewState::current_version),
                                       json::required("notesVersion", &WhatsNewState::notes_version),
                                       json::required("seenVersion", &WhatsNewState::seen_version),
                                       json::required("updated", &WhatsNewState::updated),
                                       json::required("unseen", &WhatsNewState::unseen))
        .objects_only();
  }
};

// The update status, one record per group of kinds.
struct UpdateStatusPlain {
  Word<"unknown", "upToDate"> kind;
  static constexpr auto json_record() {
    return json::record<UpdateStatusPlain>("UpdateStatusPlain", json::required("kind", &UpdateStatusPlain::kind))
        .objects_only();
  }
};

struct UpdateStatusAvailable {
  Word<"available"> kind;
  std::string version;
  std::optional<std::string> notes;
  std::optional<std::string> released;
  bool is_signed = false;
  bool installable = false;
  bool reboot = false;
  static constexpr auto json_record() {
    return json::record<UpdateStatusAvailable>(
               "UpdateStatusAvailable", json::required("kind", &UpdateStatusAvailable::kind),
               json::required("version", &UpdateStatusAvailable::version),
               json::required("notes", &UpdateStatusAvailable::notes),
               json::required("released", &UpdateStatusAvailable::released),
               json::required("signed", &UpdateStatusAvailable::is_signed),
               json::required("installable", &UpdateStatusAvailable::installable),
               json::required("reboot", &UpdateStatusAvailable::reboot))
        .objects_only();
  }
};

struct UpdateStatusVersion {
  Word<"notForThisPlatform", "cannotInstall", "skipped"> kind;
  std::string version;
  static constexpr auto json_record() {
    return json::record<UpdateStatusVersion>("UpdateStatusVersion", json::required("kind", &UpdateStatusVersion::kind),
                                             json::required("version", &UpdateStatusVersion::version))
        .objects_only();
  }
};

struct UpdateStatusFailed {
  Word<"failed"> kind;
  Word<"unreachable", "unreadable", "untrusted"> problem;
  std::string detail;
  static constexpr auto json_record() {
    return json::record<UpdateStatusFailed>("UpdateStatusFailed", json::required("kind", &UpdateStatusFailed::kind),
                                            json::required("problem", &UpdateStatusFailed::problem),
                                            json::required("detail", &UpdateStatusFailed::detail))
        .objects_only();
  }
};

using UpdateStatus = std::variant<UpdateStatusPlain, UpdateStatusAvailable, UpdateStatusVersion, UpdateStatusFailed>;

// What every update command answers.
struct UpdateState {
  std::string current_version;
  std::string channel;
  bool auto_check = false;
  bool checking = false;
  std::optional<std::uint64_t> last_checked;
  UpdateStatus status;
  static constexpr auto json_record() {
    return json::record<UpdateState>("UpdateState", json::required("currentVersion", &UpdateState::current_version),
                                     json::required("channel", &UpdateState::channel),
                                     json::required("autoCheck", &UpdateState::auto_check),
                                     json::required("checking", &UpdateState::checking),
                                     json::required("lastChecked", &UpdateState::last_checked),
                                     json::required("status", &UpdateState::status))
        .objects_only();
  }
};

}  // namespace parvello::answer_views
