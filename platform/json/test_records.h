// Records shaped like the browser's files (update manifest, run record,
// settings, history, item payload), shared by the tests, the benchmark and the
// fuzz target of the reader.
#pragma once

#include "platform/json/json.h"

namespace parvello::json::testing {

namespace json = parvello::json;

// Has no json_record(), so it is read and written by the Codec below, as a plain string.
struct Version {
  std::string text;
  bool operator==(const Version&) const = default;
};

}  // namespace parvello::json::testing

// Only the failure path matters here: a text that is not a.b.c is refused
// after it was read, as the version reader does.
template <>
struct parvello::json::Codec<parvello::json::testing::Version> {
  static bool read(Reader& r, testing::Version& out) {
    if (!r.read_string(out.text)) return false;
    // A character other than a digit or a dot is refused at once, as the b in "1.2b.3"; the number
    // of dots is known only after the loop, where "1.2" is refused with one.
    int dots = 0;
    for (char c : out.text) {
      if (c == '.') {
        ++dots;
      } else if (c < '0' || c > '9') {
        return r.fail("`" + out.text + "` is not a version this browser understands");
      }
    }
    if (dots != 2) return r.fail("`" + out.text + "` is not a version this browser understands");
    return true;
  }
  static void write(Writer& w, const testing::Version& v) { w.write_string(v.text); }
};

namespace parvello::json::testing {

// The first four members must be present; size, from and from_sha256 may be absent or null, and
// both leave them empty.
struct ReleaseFile {
  std::string path, type, sha256, sig;
  std::optional<std::uint64_t> size;
  std::optional<std::string> from, from_sha256;
  // Stays constexpr because TypeScriptTypes stores the result in a constexpr variable. The order
  // of the members is the order written and also the order of the array form, so moving one
  // changes both.
  static constexpr auto json_record() {
    return json::record<ReleaseFile>(
        "ReleaseFile", json::required("path", &ReleaseFile::path), json::required("type", &ReleaseFile::type),
        json::required("sha256", &ReleaseFile::sha256), json::required("sig", &ReleaseFile::sig),
        json::field("size", &ReleaseFile::size), json::field("from", &ReleaseFile::from),
        json::field("from_sha256", &ReleaseFile::from_sha256));
  }
};

struct Release {
  Version version;
  std::optional<std::string> notes, released;
  bool revoked = false;
  bool reboot = false;
  // Stays 100 when the key is absent. As this is not an optional, null is refused rather than read
  // as absent.
  std::uint8_t rollout = 100;
  std::optional<Version> min_from;
  std::vector<ReleaseFile> files;
  static constexpr auto json_record() {
    return json::record<Release>("Release", json::required("version", &Release::version),
                                 json::field("notes", &Release::notes), json::field("released", &Release::released),
                                 json::field("revoked", &Release::revoked), json::field("reboot", &Release::reboot),
                                 json::field("rollout", &Release::rollout), json::field("min_from", &Release::min_from),
                                 json::field("files", &Release::files));
  }
};

// Nothing is required, so {} reads as a branch with no releases.
struct Branch {
  std::vector<Release> releases;
  static constexpr auto json_record() {
    return json::record<Branch>("Branch", json::field("releases", &Branch::releases));
  }
};

struct Platform {
  std::map<std::string, Branch> branches;
  static constexpr auto json_record() {
    return json::record<Platform>("Platform", json::field("branches", &Platform::branches));
  }
};

// The deepest of these shapes: manifest, platforms, platform, branches, branch, releases, release,
// files and file make nine nested containers, against the reader's starting depth of 128.
struct ReleaseManifest {
  std::map<std::string, Platform> platforms;
  static constexpr auto json_record() {
    return json::record<ReleaseManifest>("ReleaseManifest",
                                         json::field("platforms", &ReleaseManifest::platforms));
  }
};

enum class RunOutcome { Unknown, Clean, Unclean };

}  // namespace parvello::json::testing

template <>
struct parvello::json::EnumTexts<parvello::json::testing::RunOutcome> {
  using RunOutcome = parvello::json::testing::RunOutcome;
  // Each value is paired with its text, so the order need not follow the enumeration. It does show
  // in the TypeScript union, which becomes 'clean' | 'unclean' | 'unknown'.
  static constexpr std::pair<RunOutcome, std::string_view> values[] = {
      {RunOutcome::Clean, "clean"}, {RunOutcome::Unclean, "unclean"}, {RunOutcome::Unknown, "unknown"}};
};

namespace parvello::json::testing {

struct RunFile {
  // The default serves only objects built in code: a file without outcome fails with "missing
  // field `outcome`".
  RunOutcome outcome = RunOutcome::Unknown;
  std::optional<std::string> version;
  std::optional<std::string> started_version;
  static constexpr auto json_record() {
    return json::record<RunFile>("RunFile", json::required("outcome", &RunFile::outcome),
                                 json::field("version", &RunFile::version),
                                 json::field("started_version", &RunFile::started_version));
  }
};

struct HistoryEntry {
  std::string url;
  std::string title;
  std::uint64_t visited_at = 0;
  std::uint64_t visit_id = 0;
  std::uint64_t journey_id = 0;
  // Optional, so an absent predecessor differs from the id 0; visit_id and journey_id above read
  // as 0 when absent.
  std::optional<std::uint64_t> predecessor_id;
  std::string window_id;
  std::string tab_id;
  bool operator==(const HistoryEntry&) const = default;
  static constexpr auto json_record() {
    // The three required members come first, so an array of three values is a complete entry and
    // the other five keep their defaults. With two values the failure reports length 2 and "struct
    // HistoryEntry with 8 elements".
    return json::record<HistoryEntry>(
        "HistoryEntry", json::required("url", &HistoryEntry::url), json::required("title", &HistoryEntry::title),
        json::required("visited_at", &HistoryEntry::visited_at), json::field("visit_id", &HistoryEntry::visit_id),
        json::field("journey_id", &HistoryEntry::journey_id),
        json::field("predecessor_id", &HistoryEntry::predecessor_id),
        json::field("window_id", &HistoryEntry::window_id), json::field("tab_id", &HistoryEntry::tab_id));
  }
};

// Unlike the lists of the manifest, entries is required: {} is refused, while an empty array is a
// valid history.
struct HistoryFile {
  std::vector<HistoryEntry> entries;
  static constexpr auto json_record() {
    return json::record<HistoryFile>("HistoryFile", json::required("entries", &HistoryFile::entries));
  }
};

struct ItemPayload {
  std::string type, title;
  std::vector<std::string> urls;
  // The values are optional, so a field can be named with null as its value, apart from one
  // holding an empty string.
  std::map<std::string, std::optional<std::string>> fields;
  std::string notes;
  std::vector<std::string> tags;
  // Takes each key that is not one of the six declared: {"type":"a","x":1} leaves x here. Being a
  // std::map, it is written in key order, not in the order of the document. It also rules out the
  // array form.
  std::map<std::string, json::Value> extra;
  static constexpr auto json_record() {
    return json::record<ItemPayload>("ItemPayload", json::field("type", &ItemPayload::type),
                                     json::field("title", &ItemPayload::title), json::field("urls", &ItemPayload::urls),
                                     json::field("fields", &ItemPayload::fields),
                                     json::field("notes", &ItemPayload::notes), json::field("tags", &ItemPayload::tags),
                                     json::rest(&ItemPayload::extra));
  }
};

enum class SearchEngine { Google, DuckDuckGo, Bing, Brave };

}  // namespace parvello::json::testing

template <>
struct parvello::json::EnumTexts<parvello::json::testing::SearchEngine> {
  using SearchEngine = parvello::json::testing::SearchEngine;
  // The texts are what files hold: an enumerator can be renamed freely, but changing a text
  // changes the format.
  static constexpr std::pair<SearchEngine, std::string_view> values[] = {{SearchEngine::Google, "google"},
                                                                         {SearchEngine::DuckDuckGo, "duckDuckGo"},
                                                                         {SearchEngine::Bing, "bing"},
                                                                         {SearchEngine::Brave, "brave"}};
};

namespace parvello::json::testing {

struct Settings {
  bool bui_complete = false;
  SearchEngine search_engine = SearchEngine::Google;
  std::optional<std::string> homepage;
  double default_zoom = 1.0;
  static constexpr auto json_record() {
    // The declared name differs from the struct's: failure texts say "struct SettingsFile" and the
    // TypeScript type is SettingsFile. No member is required, so {} gives the defaults above; only
    // homepage accepts null.
    return json::record<Settings>("SettingsFile", json::field("bui_complete", &Settings::bui_complete),
                                  json::field("search_engine", &Settings::search_engine),
                                  json::field("homepage", &Settings::homepage),
                                  json::field("default_zoom", &Settings::default_zoom));
  }
};

}  // namespace parvello::json::testing
