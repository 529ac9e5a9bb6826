#pragma once
// A small tmpfs mounted over a fresh folder, for tests of full and read-only
// disks. Mounting needs root (or CAP_SYS_ADMIN); elsewhere `mounted()` is
// false and the test says why it cannot run.

#include <sys/mount.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/fs/test_dir.h"

namespace parvello::fs::testing {

class SmallDisk {
 public:
  explicit SmallDisk(std::size_t bytes) : size_option_("size=" + std::to_string(bytes)) {
    mounted_ = !dir_.path().empty() &&
               ::mount("tmpfs", dir_.path().c_str(), "tmpfs", 0, size_option_.c_str()) == 0;
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(dir_.path().c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }
  const std::filesystem::path& path() const { return dir_.path(); }
  std::filesystem::path operator/(const std::filesystem::path& name) const { return dir_.path() / name; }

  // Remounts the disk read-only or writable again.
  bool set_read_only(bool read_only) {
    const unsigned long flags = MS_REMOUNT | (read_only ? MS_RDONLY : 0);
    return ::mount("tmpfs", dir_.path().c_str(), "tmpfs", flags, size_option_.c_str()) == 0;
  }

 private:
  TestDir dir_;
  std::string size_option_;
  bool mounted_ = false;
};

// Fills the disk up with one file, "filler"; removing it frees the disk.
inline void fill_disk(const SmallDisk& disk) {
  std::FILE* f = std::fopen((disk / "filler").c_str(), "ab");
  if (!f) return;
  std::setvbuf(f, nullptr, _IONBF, 0);
  const std::string block(4096, 'x');
  while (std::fwrite(block.data(), 1, block.size(), f) == block.size()) {
  }
  while (std::fwrite("x", 1, 1, f) == 1) {
  }
  std::fclose(f);
}

inline void free_disk(const SmallDisk& disk) {
  std::error_code ignored;
  std::filesystem::remove(disk / "filler", ignored);
}

}  // namespace parvello::fs::testing
