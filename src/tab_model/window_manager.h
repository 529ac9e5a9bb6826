// The registry of browser windows, their profile and their browsing
// sessions. It keeps labels and flags only; windows belong to the platform.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace parvello {

struct ProfileId {
  std::string value;
  bool operator==(const ProfileId&) const = default;
};

struct SessionId {
  std::string value;
  bool operator==(const SessionId&) const = default;
};

// Kinds above Normal are not ordinary browser windows.
enum class WindowKind : std::uint8_t { Main = 0, Normal = 1, Incognito = 2, Popup = 3, Auxiliary = 4 };

// The smallest popup window, in logical pixels: a page's requested size is
// clamped to at least this where the request is taken, and the window itself
// takes any size from here up (not the main window's minimum).
inline constexpr double kPopupMinWidth = 240;
inline constexpr double kPopupMinHeight = 160;

// "main", "normal", ... as the interface reads them.
std::string_view window_kind_name(WindowKind kind);
// "Main", "Normal", ... in diagnostics.
std::string_view window_kind_debug_name(WindowKind kind);

inline constexpr std::string_view kDefaultProfile = "default";
inline constexpr std::string_view kPrivateSession = "private";
inline constexpr std::string_view kMainWindowLabel = "main";

// The ordinary session of a profile: "<profile>-normal".
SessionId normal_session_of(const ProfileId& profile);

struct ProfileRecord {
  ProfileId id;
  std::optional<std::filesystem::path> directory;
};

struct SessionRecord {
  SessionId id;
  bool is_private = false;
  // A private session's number: each private session the process begins
  // has one of its own, from 1, which names its storage in the engine; 0 for
  // an ordinary session.
  std::uint64_t private_number = 0;
};

struct WindowRecord {
  ProfileId profile;
  SessionId session;
  std::string label;
  bool minimal = false;
  WindowKind kind = WindowKind::Normal;
};

struct WindowRequest {
  ProfileId profile;
  std::optional<SessionId> session;
  bool minimal = false;
  WindowKind kind = WindowKind::Normal;
  // With a private `session`: the number of the private session the window
  // is made like, which it must name to join it (none for an ordinary
  // session). Every private session is named "private", so a request taken
  // in one that has ended since would otherwise join the next.
  std::optional<std::uint64_t> private_number{};
};

struct WindowManagerError {
  enum class Kind { UnknownProfile, UnknownSession, NotInitialised };
  Kind kind = Kind::NotInitialised;
  std::string id;  // the profile or session id it names
  std::string message() const;
  std::string debug() const;
};

// The plain registry; BrowserState keeps it behind its own mutex, and the
// operations below run with that mutex held by their caller.
struct WindowManager {
  std::vector<WindowRecord> windows;
  std::vector<ProfileRecord> profiles;
  std::vector<SessionRecord> sessions;
  std::uint64_t window_counter = 0;
  // How many private sessions the process has begun.
  std::uint64_t private_sessions_begun = 0;

  // Registers "default", its ordinary session and `main` (window 1); a second
  // call adds nothing.
  void register_main(const std::filesystem::path& data_dir);
  // Takes the next window number and chooses the session; a new private
  // session gets the next private number.
  std::expected<std::pair<std::string, SessionId>, WindowManagerError> reserve(const WindowRequest& request);
  void insert(const std::string& label, const SessionId& session, const WindowRequest& request);
  // `reserve` and `insert` in one step: no window can end the chosen session
  // between them.
  std::expected<std::pair<std::string, SessionId>, WindowManagerError> admit(const WindowRequest& request);
  // Removes the record, and the private session once no window uses it;
  // answers that session's number when it ended here.
  [[nodiscard]] std::optional<std::uint64_t> forget(std::string_view label);

  const WindowRecord* find(std::string_view label) const;
  const SessionRecord* find_session(const SessionId& id) const;
  const ProfileRecord* find_profile(const ProfileId& id) const;

  std::expected<WindowRequest, WindowManagerError> request_like(std::string_view label) const;
  bool is_private(std::string_view label) const;
  // The number of the private session the window browses in; none for an
  // ordinary window or an unknown label.
  std::optional<std::uint64_t> private_session_of(std::string_view label) const;
  bool keeps_records(std::string_view label) const;
  bool share_tabs(std::string_view a, std::string_view b) const;
  std::optional<std::string> first_sharing(std::string_view label) const;
};

}  // namespace parvello
