#include "platform/host/engine_storage.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/fs/held_folder.h"
#include "platform/fs/owned_fd.h"
#include "platform/log/log.h"

namespace parvello::host {
namespace {

// What an entry set aside was, in the name it gets: "Cookies" becomes
// "Cookies.set-aside-link".
constexpr std::string_view kSetAside = ".set-aside-";

const char* why_name(int mode, bool in_folder_path) {
  if (S_ISLNK(mode)) return "link";
  if (in_folder_path) return "not-a-folder";
  return "hard-link";
}

const char* why_text(int mode, bool in_folder_path) {
  if (S_ISLNK(mode)) return "a link";
  if (in_folder_path) return "not a folder";
  return "a file with another name elsewhere";
}

// Renames `name` in `dir` to a free name beside it saying why, and logs it.
bool set_aside(int dir, const std::string& name, int mode, bool in_folder_path, const std::filesystem::path& shown) {
  for (int n = 1; n < 100; ++n) {
    std::string aside = name + std::string(kSetAside) + why_name(mode, in_folder_path);
    if (n > 1) aside += "-" + std::to_string(n);
    if (::renameat2(dir, name.c_str(), dir, aside.c_str(), RENAME_NOREPLACE) == 0) {
      log::log_line("engine storage: " + (shown / name).string() + " is " + why_text(mode, in_folder_path) +
                    "; set aside as " + aside + " for the engine to start afresh");
      return true;
    }
    if (errno != EEXIST) break;
  }
  log::log_line("engine storage: " + (shown / name).string() + " is " + why_text(mode, in_folder_path) +
                " and could not be set aside: " + std::generic_category().message(errno));
  return false;
}

// Opens the folder `name` in `dir` without following a link, making it if it
// is missing and setting aside whatever else stands at its name.
int open_folder(int dir, const std::string& name, const std::filesystem::path& shown) {
  for (int attempt = 0; attempt < 4; ++attempt) {
    const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) return fd;
    if (errno == ENOENT) {
      if (::mkdirat(dir, name.c_str(), 0700) != 0 && errno != EEXIST) break;
      continue;
    }
    if (errno != ELOOP && errno != ENOTDIR) break;
    struct stat st {};
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) continue;
    if (!set_aside(dir, name, st.st_mode, true, shown)) return -1;
  }
  log::log_line("engine storage: cannot open the folder " + (shown / name).string() + ": " +
                std::generic_category().message(errno));
  return -1;
}

std::vector<std::string> names_in(int dir) {
  std::vector<std::string> names;
  const int fd = ::fcntl(dir, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return names;
  DIR* d = ::fdopendir(fd);
  if (!d) {
    ::close(fd);
    return names;
  }
  while (const dirent* e = ::readdir(d)) {
    const std::string_view name = e->d_name;
    if (name == "." || name == ".." || name.find(kSetAside) != std::string_view::npos) continue;
    names.emplace_back(name);
  }
  ::closedir(d);
  return names;
}

// Sets aside every link and every file with more than one name in `dir` and
// the folders below it.
void set_aside_strays(int dir, const std::filesystem::path& shown, int depth) {
  for (const std::string& name : names_in(dir)) {
    struct stat st {};
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISLNK(st.st_mode) || (S_ISREG(st.st_mode) && st.st_nlink > 1)) {
      set_aside(dir, name, st.st_mode, false, shown);
    } else if (S_ISDIR(st.st_mode) && depth < 32) {
      fs::OwnedFd sub(::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (sub.get() >= 0) set_aside_strays(sub.get(), shown / name, depth + 1);
    }
  }
}

}  // namespace

std::filesystem::path engine_storage_path(const std::filesystem::path& folder) {
  auto held = fs::open_held_folder_of(folder);
  if (!held) return fs::path_through_held_folder(folder);
  fs::OwnedFd at(held->fd);
  std::vector<std::string> names;
  for (const auto& part : held->relative) {
    if (!part.empty() && part != ".") names.push_back(part.string());
  }
  std::filesystem::path shown = folder.lexically_normal();
  if (!shown.has_filename()) shown = shown.parent_path();
  for (std::size_t i = 0; i < names.size(); ++i) shown = shown.parent_path();
  for (const std::string& name : names) {
    const int next = open_folder(at.get(), name, shown);
    // The engine is given the path as before: it cannot be kept from a
    // folder it cannot be shown.
    if (next < 0) return fs::path_through_held_folder(folder);
    at.reset(next);
    shown /= name;
  }
  set_aside_strays(at.get(), shown, 0);
  // Kept open for the whole run: the engine reaches its folder through it.
  return "/proc/self/fd/" + std::to_string(at.release());
}

}  // namespace parvello::host
