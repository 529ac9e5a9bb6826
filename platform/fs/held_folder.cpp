#include "platform/fs/held_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/fs/own_folder.h"

namespace parvello::fs {
namespace {

std::optional<FileIdentity> followed_identity(int dir_fd, const char* path, int flags) {
  struct statx stx {};
  if (::statx(dir_fd, path, flags, STATX_TYPE | STATX_INO | STATX_BTIME, &stx) != 0) return std::nullopt;
  if (!(stx.stx_mask & STATX_TYPE) || !S_ISDIR(stx.stx_mode)) return std::nullopt;
  FileIdentity identity;
  identity.device = ::makedev(stx.stx_dev_major, stx.stx_dev_minor);
  identity.inode = stx.stx_ino;
  if (stx.stx_mask & STATX_BTIME) {
    identity.born_ns = static_cast<std::uint64_t>(stx.stx_btime.tv_sec) * 1'000'000'000u + stx.stx_btime.tv_nsec;
  }
  return identity;
}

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
};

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
  if (dir_fd >= 0) identity = followed_identity(dir_fd, "", AT_EMPTY_PATH);
  auto& r = held_registry();
  std::lock_guard lock(r.mutex);
  id_ = r.next_id++;
  r.held.push_back({id_, held_path_of(path), identity});
}

HeldFolder::~HeldFolder() {
  auto& r = held_registry();
  std::lock_guard lock(r.mutex);
  std::erase_if(r.held, [this](const Held& h) { return h.id == id_; });
}

std::expected<void, std::error_code> may_write_at(const std::filesystem::path& target) {
  const auto path = held_path_of(target);
  auto& r = held_registry();
  std::lock_guard lock(r.mutex);
  for (const Held& h : r.held) {
    if (!within(path, h.path)) continue;
    if (!h.identity) return std::unexpected(make_error_code(HeldFolderError::NeverOpened));
    // The folder's own path may be a link the user set up: it is followed.
    if (followed_identity(AT_FDCWD, h.path.c_str(), 0) != h.identity) {
      return std::unexpected(make_error_code(HeldFolderError::MovedOrReplaced));
    }
  }
  return {};
}

std::expected<void, std::error_code> make_folders(const std::filesystem::path& dir) {
  if (auto allowed = may_write_at(dir); !allowed) return allowed;
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (error) return std::unexpected(error);
  return {};
}

}  // namespace parvello::fs
