#pragma once
// A small ext4 file system in an image file, mounted over a fresh folder:
// it hands a new file or folder the inode number just freed, as a nearly
// full or busy disk does, so tests can put a new file in an old one's
// place under the same number. Making and mounting it needs mkfs.ext4, a
// loop device and root; elsewhere `mounted()` is false and the test says
// why it cannot run.

#include <sys/mount.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/fs/test_dir.h"

namespace parvello::fs::testing {

class InodeReusingDisk {
 public:
  InodeReusingDisk() : mount_(dir_ / "mnt") {
    if (dir_.path().empty()) return;
    const auto image = dir_ / "disk.img";
    std::filesystem::create_directories(mount_);
    std::ofstream(image, std::ios::binary).close();
    std::error_code ec;
    std::filesystem::resize_file(image, 4u << 20, ec);
    if (ec) return;
    // The folder's name comes from mkdtemp: no character the shell reads.
    const std::string quiet = " >/dev/null 2>&1";
    mounted_ = std::system(("mkfs.ext4 -q -F -N 64 '" + image.string() + "'" + quiet).c_str()) == 0 &&
               std::system(("mount -o loop '" + image.string() + "' '" + mount_.string() + "'" + quiet).c_str()) == 0;
  }
  ~InodeReusingDisk() {
    // A loop device set up by mount is let go with the last unmount.
    if (mounted_) ::umount2(mount_.c_str(), MNT_DETACH);
  }
  InodeReusingDisk(const InodeReusingDisk&) = delete;
  InodeReusingDisk& operator=(const InodeReusingDisk&) = delete;

  bool mounted() const { return mounted_; }
  const std::filesystem::path& path() const { return mount_; }
  std::filesystem::path operator/(const std::filesystem::path& name) const { return mount_ / name; }

 private:
  TestDir dir_;
  std::filesystem::path mount_;
  bool mounted_ = false;
};

}  // namespace parvello::fs::testing
