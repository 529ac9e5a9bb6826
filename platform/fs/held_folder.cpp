#include "platform/fs/held_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/fs/own_folder.h"

namespace parvello::fs {
namespace {

std::filesystem::path held_path_of(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::path absolute = std::filesystem::absolute(path, ignored);
  std::filesystem::path out = (absolute.empty() ? path : absolute).lexically_normal();
  // "a/b/" and "a/b" are one folder.
  if (!out.has_filename() && out.has_parent_path() && out != out.root_path()) out = out.parent_path();
  return out;
}

// Whether `inner` is `outer` or lies below it, by their components.
bool within(const std::filesystem::path& inner, const std::filesystem::path& outer) {
  auto i = inner.begin();
  for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
    if (i == inner.end() || *i != *o) return false;
  }
  return true;
}

struct Held {
  std::uint64_t id;
  std::filesystem::path path;
  std::optional<FileIdentity> identity;  // none: never opened
  int fd;                                // the folder's own, or -1
};

// Whether a folder below `outer` on the way down to `inner`'s own folder (to
// `inner` itself when `through_last`) is a symbolic link; a folder that does
// not exist yet ends the walk, as it will be made real.
bool link_on_the_way(const std::filesystem::path& inner, const std::filesystem::path& outer, bool through_last) {
  std::filesystem::path walked = outer;
  auto i = inner.begin();
  for (auto o = outer.begin(); o != outer.end(); ++o) ++i;
  for (; i != inner.end(); ++i) {
    if (!through_last && std::next(i) == inner.end()) break;
    walked /= *i;
    struct stat st {};
    if (::lstat(walked.c_str(), &st) != 0) return false;
    if (S_ISLNK(st.st_mode)) return true;
  }
  return false;
}

struct HeldRegistry {
  std::mutex mutex;
  std::uint64_t next_id = 1;
  std::vector<Held> held;
};

// Never destroyed: a folder may be let go by a thread that outlives main's
// statics (the application's plugins are torn down as the process ends).
HeldRegistry& held_registry() {
  static HeldRegistry* const instance = new HeldRegistry;
  return *instance;
}

class HeldFolderCategory : public std::error_category {
 public:
  const char* name() const noexcept override { return "held folder"; }
  std::string message(int value) const override {
    switch (static_cast<HeldFolderError>(value)) {
      case HeldFolderError::MovedOrReplaced:
        return "the data folder was moved away or replaced while the browser ran; nothing more is saved there";
      case HeldFolderError::NeverOpened:
        return "the data folder could not be opened when the browser started; nothing is saved there";
      case HeldFolderError::LinkInside:
        return "a folder inside the data folder is a link to another place; nothing is saved through it";
    }
    return "the data folder cannot be written";
  }
};

}  // namespace

const std::error_category& held_folder_category() {
  static const HeldFolderCategory category;
  return category;
}

std::error_code make_error_code(HeldFolderError error) {
  return {static_cast<int>(error), held_folder_category()};
}

HeldFolder::HeldFolder(const std::filesystem::path& path, int dir_fd) {
  std::optional<FileIdentity> identity;
  int fd = -1;
  if (dir_fd >= 0) {
    identity = identity_at(dir_fd, "", AT_EMPTY_PATH, S_IFDIR);
    fd = ::fcntl(dir_fd, F_DUPFD_CLOEXEC, 0);
  }
  auto& r = held_registry();
  std::lock_guard lock(r.mutex);
  id_ = r.next_id++;
  r.held.push_back({id_, held_path_of(path), identity, fd});
}

HeldFolder::~HeldFolder() {
  auto& r = held_registry();
  std::lock_guard lock(r.mutex);
  std::erase_if(r.held, [this](const Held& h) {
    if (h.id != id_) return false;
    if (h.fd >= 0) ::close(h.fd);
    return true;
  });
}

namespace {

std::expected<void, std::error_code> may_write_below(const std::filesystem::path& target, bool through_last) {
  const auto path = held_path_of(target);
  auto& r = held_registry();
  std::lock_guard lock(r.mutex);
  for (const Held& h : r.held) {
    if (!within(path, h.path)) continue;
    if (!h.identity) return std::unexpected(make_error_code(HeldFolderError::NeverOpened));
    // The folder's own path may be a link the user set up: it is followed.
    if (identity_at(AT_FDCWD, h.path.c_str(), 0, S_IFDIR) != h.identity) {
      return std::unexpected(make_error_code(HeldFolderError::MovedOrReplaced));
    }
    if (link_on_the_way(path, h.path, through_last)) {
      return std::unexpected(make_error_code(HeldFolderError::LinkInside));
    }
  }
  return {};
}

}  // namespace

std::expected<void, std::error_code> may_write_at(const std::filesystem::path& target) {
  // The target's own name is the writer's to handle (a planted link there is
  // taken away as a name, never followed).
  return may_write_below(target, false);
}

std::filesystem::path path_through_held_folder(const std::filesystem::path& target) {
  const auto path = held_path_of(target);
  auto& r = held_registry();
  std::lock_guard lock(r.mutex);
  for (const Held& h : r.held) {
    if (h.fd < 0 || !within(path, h.path)) continue;
    std::filesystem::path through = "/proc/self/fd/" + std::to_string(h.fd);
    return through / path.lexically_relative(h.path);
  }
  return target;
}

std::optional<InHeldFolder> open_held_folder_of(const std::filesystem::path& target) {
  const auto path = held_path_of(target);
  auto& r = held_registry();
  std::lock_guard lock(r.mutex);
  for (const Held& h : r.held) {
    if (h.fd < 0 || !within(path, h.path)) continue;
    const int fd = ::fcntl(h.fd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    return InHeldFolder{fd, path.lexically_relative(h.path)};
  }
  return std::nullopt;
}

std::expected<void, std::error_code> make_folders(const std::filesystem::path& dir) {
  // Every folder on the way is made or walked through, the last one too.
  if (auto allowed = may_write_below(dir, true); !allowed) return allowed;
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (error) return std::unexpected(error);
  return {};
}

}  // namespace parvello::fs
