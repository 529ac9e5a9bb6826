#include "platform/fs/own_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "platform/fs/fs.h"
#include "platform/fs/inode_reusing_disk.h"
#include "platform/fs/test_dir.h"
#include "platform/fs/test_results.h"

namespace parvello::fs {
namespace {

namespace sfs = std::filesystem;

TEST(OwnFolder, IdentityTellsAReplacedFolderApart) {
  testing::TestDir dir;
  const auto made = make_own_folder(dir / "f");
  ASSERT_TRUE(made);
  EXPECT_EQ(folder_identity(dir / "f"), *made);
  ASSERT_TRUE(write_file_bytes(dir / "f" / "x", "grown"));
  EXPECT_EQ(folder_identity(dir / "f"), *made);
  // Another folder under the same name, while the first still exists.
  sfs::rename(dir / "f", dir / "kept");
  sfs::create_directory(dir / "f");
  EXPECT_NE(folder_identity(dir / "f"), *made);
  sfs::create_directory_symlink(dir / "kept", dir / "link");
  EXPECT_EQ(folder_identity(dir / "link"), std::nullopt);
  EXPECT_EQ(folder_identity(dir / "kept" / "x"), std::nullopt);
  EXPECT_EQ(folder_identity(dir / "missing"), std::nullopt);
  EXPECT_EQ(folder_identity(""), std::nullopt);
}

// The identity holds the folder's birth time as the file system keeps it,
// and a folder under the same device and inode born at another time (as a
// reused inode number is) is another one, never removed as this one.
TEST(OwnFolder, TheIdentityHoldsTheBirthTime) {
  testing::TestDir dir;
  const auto made = make_own_folder(dir / "f");
  ASSERT_TRUE(made);
  struct statx stx {};
  ASSERT_EQ(::statx(AT_FDCWD, (dir / "f").c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_INO, &stx), 0);
  ASSERT_TRUE(stx.stx_mask & STATX_BTIME) << "the test folder's file system keeps birth times";
  EXPECT_EQ(made->inode, stx.stx_ino);
  EXPECT_EQ(made->born_ns, static_cast<std::uint64_t>(stx.stx_btime.tv_sec) * 1'000'000'000u + stx.stx_btime.tv_nsec);
  EXPECT_NE(made->born_ns, 0u);
  FileIdentity reborn = *made;
  reborn.born_ns += 1;
  EXPECT_NE(reborn, *made);
  ASSERT_TRUE(write_file_bytes(dir / "f" / "x", "kept"));
  EXPECT_FALSE(remove_own_folder(dir / "f", reborn));
  EXPECT_EQ(read_file(dir / "f" / "x").value_or(""), "kept");
  EXPECT_TRUE(remove_own_folder(dir / "f", *made));
  EXPECT_FALSE(sfs::exists(dir / "f"));
}

// The file system hands the new folder the old one's inode number: its
// birth time still tells it apart, and it is never removed as the old one.
TEST(OwnFolder, AFolderUnderAReusedInodeNumberIsAnotherOne) {
  testing::InodeReusingDisk disk;
  if (!disk.mounted()) GTEST_SKIP() << "mounting an ext4 image needs root, mkfs.ext4 and a loop device";
  const auto old = make_own_folder(disk / "part");
  ASSERT_TRUE(old);
  ASSERT_NE(old->born_ns, 0u) << "ext4 keeps birth times";
  std::optional<FileIdentity> now;
  for (int tries = 0; tries < 16 && (!now || now->inode != old->inode); ++tries) {
    sfs::remove_all(disk / "part");
    sfs::create_directory(disk / "part");
    now = folder_identity(disk / "part");
  }
  ASSERT_TRUE(now);
  ASSERT_EQ(now->inode, old->inode) << "the disk did not reuse the inode number";
  EXPECT_NE(*now, *old);
  ASSERT_TRUE(write_file_bytes(disk / "part" / "the user's", "kept"));
  EXPECT_FALSE(remove_own_folder(disk / "part", *old));
  EXPECT_EQ(read_file(disk / "part" / "the user's").value_or(""), "kept");
}

TEST(OwnFolder, IsMadeOnlyWhereNothingIs) {
  testing::TestDir dir;
  ASSERT_TRUE(write_file_bytes(dir / "file", "the user's"));
  sfs::create_directory(dir / "folder");
  sfs::create_symlink(dir / "file", dir / "link");
  sfs::create_symlink(dir / "nowhere", dir / "dangling");
  for (const char* name : {"file", "folder", "link", "dangling"}) {
    EXPECT_EQ(testing::error_of(make_own_folder(dir / name)), std::errc::file_exists) << name;
  }
  EXPECT_EQ(read_file(dir / "file").value_or(""), "the user's");
  EXPECT_FALSE(sfs::exists(dir / "nowhere"));
  ASSERT_TRUE(make_own_folder(dir / "mine"));
  EXPECT_EQ(sfs::status(dir / "mine").permissions() & sfs::perms::mask, sfs::perms::owner_all);
  EXPECT_FALSE(make_own_folder(dir / "no" / "parent"));
}

TEST(OwnFolder, RemovalTakesOnlyTheFolderItNames) {
  testing::TestDir dir;
  ASSERT_TRUE(write_file_bytes(dir / "outside", "the user's"));

  // What lies in it goes; a link goes as a link.
  auto mine = make_own_folder(dir / "a");
  ASSERT_TRUE(mine);
  ASSERT_TRUE(write_file_bytes(dir / "a" / "x.download", "part"));
  sfs::create_symlink(dir / "outside", dir / "a" / "link");
  EXPECT_TRUE(remove_own_folder(dir / "a", *mine));
  EXPECT_FALSE(sfs::exists(sfs::symlink_status(dir / "a")));
  EXPECT_EQ(read_file(dir / "outside").value_or(""), "the user's");

  // A folder inside keeps it, with that folder's content.
  mine = make_own_folder(dir / "b");
  ASSERT_TRUE(mine);
  sfs::create_directories(dir / "b" / "inner");
  ASSERT_TRUE(write_file_bytes(dir / "b" / "inner" / "kept", "kept"));
  EXPECT_FALSE(remove_own_folder(dir / "b", *mine));
  EXPECT_EQ(read_file(dir / "b" / "inner" / "kept").value_or(""), "kept");

  // Another folder under the name, or a link to the folder, stays whole.
  mine = make_own_folder(dir / "c");
  ASSERT_TRUE(mine);
  sfs::rename(dir / "c", dir / "moved");
  sfs::create_directory(dir / "c");
  ASSERT_TRUE(write_file_bytes(dir / "c" / "y", "the user's"));
  EXPECT_FALSE(remove_own_folder(dir / "c", *mine));
  EXPECT_EQ(read_file(dir / "c" / "y").value_or(""), "the user's");
  sfs::remove_all(dir / "c");
  sfs::create_directory_symlink(dir / "moved", dir / "c");
  ASSERT_TRUE(write_file_bytes(dir / "moved" / "z", "z"));
  EXPECT_FALSE(remove_own_folder(dir / "c", *mine));
  EXPECT_TRUE(sfs::exists(dir / "moved" / "z"));
  EXPECT_TRUE(sfs::is_symlink(dir / "c"));
  EXPECT_FALSE(remove_own_folder(dir / "missing", *mine));
  EXPECT_FALSE(remove_own_folder("", *mine));
}

}  // namespace
}  // namespace parvello::fs
