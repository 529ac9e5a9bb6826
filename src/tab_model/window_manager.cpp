/*
 * Keeps three lists in step: windows, the sessions they browse in, and the profiles those belong
 * to. A window enters through reserve, which checks the request and picks label and session, then
 * insert, which records it; forget takes it out again and ends a private session with its last
 * window. The queries go from label to window record to session record, so privacy is read from
 * the session and not from the window's kind alone.
 */
#include "src/tab_model/window_manager.h"

#include <algorithm>

namespace parvello {

std::string_view window_kind_name(WindowKind kind) {
  switch (kind) {
    case WindowKind::Main: return "main";
    case WindowKind::Normal: return "normal";
    case WindowKind::Incognito: return "incognito";
    case WindowKind::Popup: return "popup";
    case WindowKind::Auxiliary: return "auxiliary";
  }
  return "normal";
}

std::string_view window_kind_debug_name(WindowKind kind) {
  switch (kind) {
    case WindowKind::Main: return "Main";
    case WindowKind::Normal: return "Normal";
    case WindowKind::Incognito: return "Incognito";
    case WindowKind::Popup: return "Popup";
    case WindowKind::Auxiliary: return "Auxiliary";
  }
  return "Normal";
}

SessionId normal_session_of(const ProfileId& profile) { return SessionId{profile.value + "-normal"}; }

std::string WindowManagerError::message() const {
  switch (kind) {
    case Kind::UnknownProfile: return "unknown profile `" + id + "`";
    case Kind::UnknownSession: return "unknown session `" + id + "`";
    case Kind::NotInitialised: break;
  }
  return "the window manager has no profile yet";
}

std::string WindowManagerError::debug() const {
  switch (kind) {
    case Kind::UnknownProfile: return "UnknownProfile(ProfileId(\"" + id + "\"))";
    case Kind::UnknownSession: return "UnknownSession(SessionId(\"" + id + "\"))";
    case Kind::NotInitialised: break;
  }
  return "NotInitialised";
}

void WindowManager::register_main(const std::filesystem::path& data_dir) {
  const ProfileId profile{std::string(kDefaultProfile)};
  if (!find_profile(profile)) profiles.push_back({profile, data_dir / "profiles" / "default"});
  const SessionId session = normal_session_of(profile);
  if (!find_session(session)) sessions.push_back({session, false});
  if (!find(kMainWindowLabel)) {
    // A fresh registry has counter 0, so main counts as window 1 and the counter is left at 2. As
    // reserve increments before it builds a label, the next window is "window-3".
    const std::uint64_t number = window_counter > 0 ? window_counter : 1;
    windows.push_back({profile, session, std::string(kMainWindowLabel), false, WindowKind::Main});
    window_counter = number + 1;
  }
}

std::expected<std::pair<std::string, SessionId>, WindowManagerError> WindowManager::reserve(
    const WindowRequest& request) {
  using K = WindowManagerError::Kind;
  // Each refusal returns before a list or counter is touched, so a refused request uses up no
  // window number.
  if (profiles.empty()) return std::unexpected(WindowManagerError{K::NotInitialised, {}});
  if (!find_profile(request.profile)) return std::unexpected(WindowManagerError{K::UnknownProfile, request.profile.value});
  SessionId session;
  if (request.session) {
    // A private session is joined only by its number: every one is named
    // "private", and a request that names none could join a later one.
    const SessionRecord* named = find_session(*request.session);
    // An ordinary session yields none here, so the comparison below works for both sorts. With
    // private session 2 live, a request carrying 2 joins, while one carrying 1 or none is refused;
    // an ordinary session is joined only by a request without a number.
    const auto number = named && named->is_private ? std::optional(named->private_number) : std::nullopt;
    if (!named || request.private_number != number) {
      return std::unexpected(WindowManagerError{K::UnknownSession, request.session->value});
    }
    session = *request.session;
  } else if (request.kind == WindowKind::Incognito) {
    session = SessionId{std::string(kPrivateSession)};
    // Private windows that name no session share the one that is live, so a number is drawn only
    // when none exists. The count of sessions begun never goes down, which keeps an ended
    // session's number from being given out again.
    if (!find_session(session)) sessions.push_back({session, true, ++private_sessions_begun});
  } else {
    session = normal_session_of(request.profile);
    if (!find_session(session)) sessions.push_back({session, false});
  }
  ++window_counter;
  return std::pair{"window-" + std::to_string(window_counter), session};
}

// Adds the record without any check: label and session must be the pair reserve returned for this
// same request, and the session must still be registered.
void WindowManager::insert(const std::string& label, const SessionId& session, const WindowRequest& request) {
  windows.push_back({request.profile, session, label, request.minimal, request.kind});
}

std::expected<std::pair<std::string, SessionId>, WindowManagerError> WindowManager::admit(
    const WindowRequest& request) {
  auto reserved = reserve(request);
  if (reserved) insert(reserved->first, reserved->second, request);
  return reserved;
}

std::optional<std::uint64_t> WindowManager::forget(std::string_view label) {
  auto it = std::find_if(windows.begin(), windows.end(), [&](const auto& w) { return w.label == label; });
  if (it == windows.end()) return std::nullopt;
  // Copied before the erase, which invalidates the iterator; the id is still needed to look for
  // other windows of the session.
  const SessionId session = it->session;
  windows.erase(it);
  if (std::any_of(windows.begin(), windows.end(), [&](const auto& w) { return w.session == session; })) {
    return std::nullopt;
  }
  const SessionRecord* record = find_session(session);
  // An ordinary session stays registered even when its last window has gone.
  if (!record || !record->is_private) return std::nullopt;
  // Read before erase_if, since `record` points into the vector being changed.
  const std::uint64_t ended = record->private_number;
  std::erase_if(sessions, [&](const auto& s) { return s.id == session; });
  return ended;
}

// The pointer leads into the vector, so it holds only until windows are next added or removed. The
// same goes for the two lookups below and their lists.
const WindowRecord* WindowManager::find(std::string_view label) const {
  auto it = std::find_if(windows.begin(), windows.end(), [&](const auto& w) { return w.label == label; });
  return it == windows.end() ? nullptr : &*it;
}

const SessionRecord* WindowManager::find_session(const SessionId& id) const {
  auto it = std::find_if(sessions.begin(), sessions.end(), [&](const auto& s) { return s.id == id; });
  return it == sessions.end() ? nullptr : &*it;
}

const ProfileRecord* WindowManager::find_profile(const ProfileId& id) const {
  auto it = std::find_if(profiles.begin(), profiles.end(), [&](const auto& p) { return p.id == id; });
  return it == profiles.end() ? nullptr : &*it;
}

std::expected<WindowRequest, WindowManagerError> WindowManager::request_like(std::string_view label) const {
  const WindowRecord* record = find(label);
  if (!record) return std::unexpected(WindowManagerError{WindowManagerError::Kind::NotInitialised, {}});
  const SessionRecord* session = find_session(record->session);
  const bool is_priv = session && session->is_private;
  // Builds a full window even when the label belongs to a popup: minimal is false and the kind is
  // Incognito or Normal by the session. The private number goes along because reserve would
  // otherwise refuse the named private session.
  return WindowRequest{record->profile, record->session, false, is_priv ? WindowKind::Incognito : WindowKind::Normal,
                       private_session_of(label)};
}

bool WindowManager::is_private(std::string_view label) const {
  const WindowRecord* record = find(label);
  if (!record) return false;
  const SessionRecord* session = find_session(record->session);
  return session && session->is_private;
}

std::optional<std::uint64_t> WindowManager::private_session_of(std::string_view label) const {
  const WindowRecord* record = find(label);
  if (!record) return std::nullopt;
  const SessionRecord* session = find_session(record->session);
  if (!session || !session->is_private) return std::nullopt;
  return session->private_number;
}

// A popup opened in a private session has kind Popup, so the kind test alone would let it through;
// the session test catches it. An unknown label keeps no records.
bool WindowManager::keeps_records(std::string_view label) const {
  const WindowRecord* record = find(label);
  if (!record || record->kind == WindowKind::Incognito) return false;
  const SessionRecord* session = find_session(record->session);
  return session && !session->is_private;
}

// Windows share when their profiles match and both are private or both are not. The kind plays no
// part, so a popup can share with main. An unknown label shares with nothing.
bool WindowManager::share_tabs(std::string_view a, std::string_view b) const {
  const WindowRecord* ra = find(a);
  const WindowRecord* rb = find(b);
  if (!ra || !rb || !(ra->profile == rb->profile)) return false;
  auto private_of = [&](const WindowRecord& r) {
    const SessionRecord* s = find_session(r.session);
    return s && s->is_private;
  };
  return private_of(*ra) == private_of(*rb);
}

// Searches in the order the windows were recorded and skips the window itself, so the oldest match
// wins.
std::optional<std::string> WindowManager::first_sharing(std::string_view label) const {
  for (const auto& w : windows) {
    if (w.label != label && share_tabs(label, w.label)) return w.label;
  }
  return std::nullopt;
}

}  // namespace parvello
