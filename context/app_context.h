// The application's fixed description, built once at start-up from
// constants: identity, version, the one configured window, the deep-link
// configuration and the access-control list.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "context/embedded_files.h"
#include "platform/host/ipc.h"
#include "platform/host/types.h"
#include "platform/json/json.h"
#include "src/store/update_policy.h"

namespace parvello {

inline constexpr std::string_view kProductName = "Parvello";
// The running program's version wherever the program names itself.
inline constexpr std::string_view kAppVersion = "1.0.0-preview.13";
inline constexpr std::string_view kAppIdentifier = "com.tabrinhold.parvello";
inline constexpr std::string_view kPackageName = "parvello";
inline constexpr std::string_view kAuthors = "Tabrinhold";
inline constexpr std::string_view kDescription = "Parvello - a standalone browser built by Tabrinhold.";
inline constexpr std::string_view kDeepLinkScheme = "parvello";

// A semantic version; pre-release identifiers are numbers or texts.
struct SemVer {
  using Identifier = std::variant<std::uint64_t, std::string>;
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<Identifier> pre;
  std::vector<std::string> build;
  bool operator==(const SemVer&) const = default;
};

// A version read by parse_version, its pre-release split at "." into
// identifiers (all digits: a number).
SemVer semver_parts(const Version& version);
// Precedence: build metadata is ignored, a pre-release orders below the
// plain version, numeric identifiers below texts.
int compare_semver(const SemVer& a, const SemVer& b);

struct AppContext {
  std::string product_name;
  std::string version;
  SemVer semver;
  std::string identifier;
  std::string package_name;
  std::string authors;
  std::string description;
  // The configured windows: exactly one, `main`.
  std::vector<host::WindowConfig> windows;
  // {"deep-link": {"desktop": {"schemes": ["parvello"]}}}
  json::Value plugin_config;
  // The interface's files, taken over from start-up as they are.
  AssetTable assets;
  host::AccessList access_list;
  // 32 x 32 RGBA, 8 bits a channel, rows from the top: for windows created
  // without an icon of their own.
  std::vector<std::uint8_t> default_window_icon;
};

// The light product mark: a near-white disc with a blue four-pointed star
// across it, on a transparent surround.
std::vector<std::uint8_t> default_window_icon();

// The configuration of `main`, the first and only configured window; the
// first-run window and further browser windows are copies of it.
host::WindowConfig main_window_config();

// The schemes of the deep-link configuration, in order.
std::vector<std::string> deep_link_schemes(const AppContext& context);

// Assembles the context from the build's constants and the embedded-file
// table; called once.
std::expected<AppContext, std::string> build_app_context(AssetTable assets);

// Runs `build_app_context` on a thread of its own with an 8 MiB stack and
// waits for it. Failures: "unable to create thread with 8MiB stack: ..." when
// the thread cannot start, else the context's own failure.
std::expected<AppContext, std::string> run_app_context_builder(AssetTable assets);

}  // namespace parvello
