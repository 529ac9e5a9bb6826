/*
 * Recognises deep links in argument lists and registers the program as a scheme's handler on the
 * desktop. The plugin's initializer examines the launch arguments and hands a DeepLinkState to the
 * application; until then, later deliveries return false and the current list is empty. Launch
 * links and later ones go out through the same event. The schemes are filled in before the state
 * is shared and are read without the mutex, which guards the current link. Registration does not
 * touch that state: it works on two files only.
 */
#include "platform/facilities/deep_link.h"

#include <cstdlib>

#include "platform/fs/fs.h"
#include "platform/fs/write_json_atomic.h"
#include "platform/url/url.h"

namespace parvello::facilities {

namespace {

json::Value url_list(const std::vector<std::string>& urls) {
  json::Array list;
  for (const auto& u : urls) list.emplace_back(u);
  return json::Value(std::move(list));
}

std::filesystem::path env_dir(const char* name, const char* fallback_below_home) {
  // Only an absolute value counts; an unset, empty or relative one falls back to the folder below
  // HOME, or below the working directory when HOME is missing or empty.
  if (const char* v = std::getenv(name); v && *v == '/') return v;
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home && *home ? home : ".") / fallback_below_home;
}

// Quoting of an Exec argument, then escaping of the value as a string.
std::string exec_quoted(const std::string& path) {
  std::string quoted = "\"";
  for (char c : path) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    // A percent sign introduces a field code in an Exec line, so a literal one must be doubled.
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  std::string out;
  // The second pass doubles each backslash from the first: a dollar sign gains one backslash, then
  // has two, and a backslash in the path ends up as four.
  for (char c : quoted) {
    if (c == '\\') out += '\\';
    out += c;
  }
  return out;
}

host::Result<> write_atomically(const std::filesystem::path& path, std::string_view bytes) {
  auto written = fs::write_json_atomic(fs::take_write_ticket(path), bytes);
  if (!written) return std::unexpected(path.string() + ": " + written.error().message());
  return {};
}

}  // namespace

std::optional<std::string> deep_link_from_args(const std::vector<std::string>& args,
                                               const std::vector<std::string>& schemes) {
  // The exact count also makes args[1] valid to read, an empty list included.
  if (args.size() != 2) return std::nullopt;
  auto parsed = url::parse(args[1]);
  if (!parsed) return std::nullopt;
  for (const auto& scheme : schemes) {
    if (parsed->scheme() == scheme) return parsed->href();
  }
  return std::nullopt;
}

std::vector<std::string> current_deep_links(const host::AppHost& app) {
  auto state = app.try_state<DeepLinkState>();
  if (!state) return {};
  std::lock_guard lock(state->mutex);
  return state->current.value_or(std::vector<std::string>{});
}

bool deliver_deep_link_args(const host::AppHost& app, const std::vector<std::string>& args) {
  auto state = app.try_state<DeepLinkState>();
  if (!state) return false;
  auto link = deep_link_from_args(args, state->schemes);
  if (!link) return false;
  // The event is built from this local copy, since another delivery may replace the shared value
  // once the lock is released.
  std::vector<std::string> urls{*link};
  {
    std::lock_guard lock(state->mutex);
    state->current = urls;
  }
  // Emitted with the lock released, so a listener may read the current link.
  app.emit_event(std::string(kDeepLinkEvent), url_list(urls));
  return true;
}

DesktopDirs default_desktop_dirs() {
  return DesktopDirs{env_dir("XDG_DATA_HOME", ".local/share") / "applications", env_dir("XDG_CONFIG_HOME", ".config")};
}

std::string desktop_entry_text(std::string_view scheme, const std::filesystem::path& executable) {
  std::string s(scheme);
  return "[Desktop Entry]\nType=Application\nName=Parvello\nExec=" + exec_quoted(executable.string()) +
         " %u\nTerminal=false\nNoDisplay=true\nMimeType=x-scheme-handler/" + s + ";\n";
}

std::string with_default_handler(std::string_view mimeapps, std::string_view scheme, std::string_view desktop_file) {
  const std::string key = "x-scheme-handler/" + std::string(scheme);
  const std::string line = key + "=" + std::string(desktop_file);
  std::vector<std::string> lines;
  std::size_t start = 0;
  // A final newline adds no empty line: "a\n" gives one line, and "a\n\n" gives "a" and an empty
  // one.
  while (start < mimeapps.size()) {
    std::size_t end = mimeapps.find('\n', start);
    if (end == std::string_view::npos) end = mimeapps.size();
    lines.emplace_back(mimeapps.substr(start, end - start));
    start = end + 1;
  }
  bool in_defaults = false, done = false;
  std::ptrdiff_t section_end = -1;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    if (!l.empty() && l[0] == '[') {
      // Remembers the header that follows the defaults section, which is where a new line must go
      // to stay inside it. With the section header at index 2, one entry, and the next header at
      // index 4, the insertion happens at 4.
      if (in_defaults) section_end = static_cast<std::ptrdiff_t>(i);
      in_defaults = l == "[Default Applications]";
      continue;
    }
    // The "=" is part of the match, so a longer scheme name sharing this prefix is left alone. The
    // loop goes on after a hit, so repeated entries all get the new value.
    if (in_defaults && l.rfind(key + "=", 0) == 0) {
      lines[i] = line;
      done = true;
    }
  }
  if (!done) {
    // Still being in the section here means it runs to the end of the text, so appending is
    // enough.
    if (in_defaults) {
      lines.push_back(line);
    } else if (section_end >= 0) {
      lines.insert(lines.begin() + section_end, line);
    } else {
      if (!lines.empty() && !lines.back().empty()) lines.emplace_back();
      lines.emplace_back("[Default Applications]");
      lines.push_back(line);
    }
  }
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

host::Result<> register_url_scheme(std::string_view scheme, const std::filesystem::path& executable,
                                   const DesktopDirs& dirs) {
  const std::string desktop_file = "parvello-" + std::string(scheme) + "-handler.desktop";
  // The entry is written first, so mimeapps.list is not pointed at a desktop file whose write
  // failed.
  if (auto r = write_atomically(dirs.applications / desktop_file, desktop_entry_text(scheme, executable)); !r) return r;
  auto mimeapps_path = dirs.config / "mimeapps.list";
  auto existing = fs::read_file(mimeapps_path);
  // Only a missing file counts as empty. Going on after another read error would replace the
  // user's existing defaults with this single entry.
  if (!existing && existing.error() != std::errc::no_such_file_or_directory) {
    return std::unexpected(mimeapps_path.string() + ": " + existing.error().message());
  }
  return write_atomically(mimeapps_path, with_default_handler(existing.value_or(""), scheme, desktop_file));
}

host::Plugin deep_link_plugin(DeepLinkOptions options) {
  host::Plugin plugin;
  plugin.name = "deep-link";
  plugin.initialize = [options = std::move(options)](host::AppHost& app) -> host::Result<> {
    DeepLinkState state;
    state.schemes = options.schemes;
    if (auto link = deep_link_from_args(app.launch().args, options.schemes)) {
      state.current = std::vector<std::string>{*link};
    }
    // Copied before the state is moved into the application, because the event below still needs
    // it.
    auto current = state.current;
    app.manage<DeepLinkState>(std::move(state));
    // Nobody listens yet; the setup step reads the current link instead.
    if (current) app.emit_event(std::string(kDeepLinkEvent), url_list(*current));
    return {};
  };
  return plugin;
}

}  // namespace parvello::facilities
