// Deep links of the program's own URL scheme: the launch-URL rule, the
// current deep link with its `deep-link://new-url` event, and the scheme's
// registration with the desktop (a .desktop entry and the user's default
// handler for x-scheme-handler/<scheme>).
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/app_host.h"

namespace parvello::facilities {

inline constexpr std::string_view kDeepLinkEvent = "deep-link://new-url";

// The URL when the argument list (program path first) is exactly one
// absolute URL of one of `schemes`; the scheme is compared after the parser
// has lowered its case.
std::optional<std::string> deep_link_from_args(const std::vector<std::string>& args,
                                               const std::vector<std::string>& schemes);

// Managed state of the facility.
struct DeepLinkState {
  DeepLinkState() = default;
  DeepLinkState(DeepLinkState&& other) noexcept : schemes(std::move(other.schemes)), current(std::move(other.current)) {}
  std::vector<std::string> schemes;
  std::mutex mutex;
  std::optional<std::vector<std::string>> current;
};

// The latest deep link (this launch's, or a later launch's); empty when none.
std::vector<std::string> current_deep_links(const host::AppHost& app);

// For a later launch's argument list: when it is a deep link, it replaces the
// current one and `deep-link://new-url` carries it. True when it was one.
bool deliver_deep_link_args(const host::AppHost& app, const std::vector<std::string>& args);

// Where the desktop keeps handler entries and the user's defaults.
struct DesktopDirs {
  std::filesystem::path applications;  // $XDG_DATA_HOME/applications
  std::filesystem::path config;        // $XDG_CONFIG_HOME (mimeapps.list)
};
DesktopDirs default_desktop_dirs();

// The .desktop entry that opens `scheme` URLs with `executable`.
std::string desktop_entry_text(std::string_view scheme, const std::filesystem::path& executable);
// `mimeapps` with the default handler of x-scheme-handler/<scheme> set.
std::string with_default_handler(std::string_view mimeapps, std::string_view scheme, std::string_view desktop_file);

// Writes the entry and makes it the user's default for the scheme.
host::Result<> register_url_scheme(std::string_view scheme, const std::filesystem::path& executable,
                                   const DesktopDirs& dirs);

struct DeepLinkOptions {
  std::vector<std::string> schemes;
};
host::Plugin deep_link_plugin(DeepLinkOptions options);

}  // namespace parvello::facilities
