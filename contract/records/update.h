// What the update commands answer (the update state with its last status,
// one record per group of status kinds) and what What's New answers (its
// state and the built-in release notes).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "contract/json_forms.h"
#include "platform/json/json.h"

namespace parvello {

// Pairs plain structs with a json_record function that ties each JSON key to a field through a
// member pointer, so key and field names can differ. The update status is split into four structs,
// each carrying just the fields its kinds need; UpdateStatusView joins them as a variant and
// UpdateState holds that variant as its status. No kind word appears in two of the structs, so a
// word settles the alternative: "skipped" belongs to UpdateStatusVersion and "failed" to
// UpdateStatusFailed. ReleaseNotes nests its ReleaseSection list in the same way. No value is
// worked out here, so the code that fills a struct must set its fields consistently.
struct UpdateStatusPlain {
  forms::Word<"unknown", "upToDate"> kind;
  static constexpr auto json_record() {
    return json::record<UpdateStatusPlain>("UpdateStatusPlain", json::required("kind", &UpdateStatusPlain::kind))
        .objects_only();
  }
};

struct UpdateStatusAvailable {
  forms::Word<"available"> kind;
  std::string version;
  // An empty optional and an empty string are different values here, so code that fills or reads
  // the notes must keep "none given" apart from "given but blank".
  std::optional<std::string> notes;
  std::optional<std::string> released;
  // The JSON key is "signed", which is a C++ keyword and cannot name a member, hence the different
  // field name.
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
  // Three outcomes share this struct because each needs a version and nothing more. The word alone
  // tells them apart, so code holding this alternative must still look at kind before acting on
  // the version.
  forms::Word<"notForThisPlatform", "cannotInstall", "skipped"> kind;
  std::string version;
  static constexpr auto json_record() {
    return json::record<UpdateStatusVersion>("UpdateStatusVersion", json::required("kind", &UpdateStatusVersion::kind),
                                             json::required("version", &UpdateStatusVersion::version))
        .objects_only();
  }
};

struct UpdateStatusFailed {
  forms::Word<"failed"> kind;
  // A second closed set of words, separate from kind: an unreachable failure has kind "failed" and
  // problem "unreachable", with free text in detail.
  forms::Word<"unreachable", "unreadable", "untrusted"> problem;
  std::string detail;
  static constexpr auto json_record() {
    return json::record<UpdateStatusFailed>("UpdateStatusFailed", json::required("kind", &UpdateStatusFailed::kind),
                                            json::required("problem", &UpdateStatusFailed::problem),
                                            json::required("detail", &UpdateStatusFailed::detail))
        .objects_only();
  }
};

// The last status as the interface sees it: "kind" first, then the kind's own keys.
using UpdateStatusView = std::variant<UpdateStatusPlain, UpdateStatusAvailable, UpdateStatusVersion, UpdateStatusFailed>;

// What every update command answers.
struct UpdateState {
  std::string current_version;
  // Plain text here, while the stored UpdatePolicy holds an UpdateChannel enum, so a conversion is
  // needed between the two.
  std::string channel;
  bool auto_check = false;
  bool checking = false;
  std::optional<std::uint64_t> last_checked;  // when a check last read a manifest
  // A default-constructed variant holds its first alternative, so an UpdateState whose status was
  // not set carries an UpdateStatusPlain. Reordering the variant's list would change that starting
  // value.
  UpdateStatusView status;
  // A new field reaches the JSON only once it is listed here too; leaving it out still compiles.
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

// What whats_new_state and mark_whats_new_seen answer.
struct WhatsNewState {
  std::string current_version;
  std::string notes_version;
  std::optional<std::string> seen_version;
  // Neither flag is derived from the three versions above. Both stay false unless the filling code
  // sets them, even when seen_version is empty or differs from notes_version.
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

// One section of the release notes: a titled list of changes.
struct ReleaseSection {
  std::string title;
  std::string blurb;
  std::string icon;
  std::vector<std::string> items;
  // The defaulted comparison in ReleaseNotes depends on this one, since comparing two section
  // vectors compares their elements.
  friend bool operator==(const ReleaseSection&, const ReleaseSection&) = default;
  static constexpr auto json_record() {
    return json::record<ReleaseSection>("ReleaseSection", json::required("title", &ReleaseSection::title),
                                        json::required("blurb", &ReleaseSection::blurb),
                                        json::required("icon", &ReleaseSection::icon),
                                        json::required("items", &ReleaseSection::items))
        .objects_only();
  }
};

// What whats_new_release answers: the built-in notes of the running version.
struct ReleaseNotes {
  std::string version;
  // Held apart from version, so the two can differ; equality compares both.
  std::string notes_version;
  std::string released;
  std::string name;
  std::string summary;
  bool patch = false;
  std::vector<ReleaseSection> sections;
  // Sections and their items compare in order, so the same two sections swapped make the notes
  // unequal.
  friend bool operator==(const ReleaseNotes&, const ReleaseNotes&) = default;
  static constexpr auto json_record() {
    return json::record<ReleaseNotes>("ReleaseNotes", json::required("version", &ReleaseNotes::version),
                                      json::required("notesVersion", &ReleaseNotes::notes_version),
                                      json::required("released", &ReleaseNotes::released),
                                      json::required("name", &ReleaseNotes::name),
                                      json::required("summary", &ReleaseNotes::summary),
                                      json::required("patch", &ReleaseNotes::patch),
                                      json::required("sections", &ReleaseNotes::sections))
        .objects_only();
  }
};

}  // namespace parvello
