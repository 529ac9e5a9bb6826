// Records of the answers whose handlers still build their JSON by hand: they
// say what that JSON is, so that the command table can name them and the
// typed client can declare them. answer_views_test.cpp reads each builder's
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

#include "platform/json/records.h"

namespace parvello::answer_views {

template <std::size_t N>
struct Text {
  char chars[N]{};
  constexpr Text(const char (&s)[N]) { std::copy_n(s, N, chars); }
  constexpr std::string_view view() const { return {chars, N - 1}; }
};

// A text that is one of a few fixed words (a discriminant).
template <Text... Words>
struct Word {
  std::string text;
  static std::string typescript_type() {
    std::string out;
    ((out += (out.empty() ? "'" : " | '") + std::string(Words.view()) + "'"), ...);
    return out;
  }
  static bool allows(std::string_view t) { return ((t == Words.view()) || ...); }
};

// {"kind","chrome","isPrivate","platform"}: what window_info answers.
struct WindowInfo {
  std::string kind;
  Word<"full", "minimal"> chrome;
  bool is_private = false;
  std::string platform;
  static constexpr auto json_record() {
    return json::record<WindowInfo>("WindowInfo", json::required("kind", &WindowInfo::kind),
                                    json::required("chrome", &WindowInfo::chrome),
                                    json::required("isPrivate", &WindowInfo::is_private),
                                    json::required("platform", &WindowInfo::platform))
        .objects_only();
  }
};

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

// A word reads only as one of its words.
template <parvello::answer_views::Text... Words>
struct parvello::json::Codec<parvello::answer_views::Word<Words...>> {
  static bool read(Reader& r, answer_views::Word<Words...>& out) {
    if (!r.read_string(out.text)) return false;
    if (!answer_views::Word<Words...>::allows(out.text)) return r.fail("`" + out.text + "` is not an expected word");
    return true;
  }
  static void write(Writer& w, const answer_views::Word<Words...>& v) { w.write_string(v.text); }
};

// One of several records: the first whose reading succeeds.
template <class... R>
struct parvello::json::Codec<std::variant<R...>> {
  static bool read(Reader& r, std::variant<R...>& out) {
    Value value;
    if (!r.read_value(value)) return false;
    const bool found = ((try_one<R>(value, out)) || ...);
    return found || r.fail("no alternative reads this value");
  }
  static void write(Writer& w, const std::variant<R...>& v) {
    std::visit([&](const auto& one) { Codec<std::remove_cvref_t<decltype(one)>>::write(w, one); }, v);
  }

 private:
  template <class One>
  static bool try_one(const Value& value, std::variant<R...>& out) {
    auto one = from_value<One>(value);
    if (!one) return false;
    out = std::move(*one);
    return true;
  }
};
