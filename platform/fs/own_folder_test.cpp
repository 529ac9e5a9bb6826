#include "platform/fs/own_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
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

// A writer given the held folder's path writes, renames and deletes in that
// very folder, whatever is put under its name meanwhile: a link to another
// folder holding a file of the same name, or another folder holding one.
// Only the folder it was made as is held.
TEST(OwnFolder, AHeldFolderIsReachedWhateverIsPutUnderItsName) {
  for (const bool link : {true, false}) {
    SCOPED_TRACE(link ? "a link" : "another folder");
    testing::TestDir dir;
    const auto made = make_own_folder(dir / "f");
    ASSERT_TRUE(made);
    auto held = HeldOwnFolder::hold(dir / "f", *made);
    ASSERT_TRUE(held);
    ASSERT_TRUE(write_file_bytes(held->path() / "a.download", "first"));
    sfs::rename(dir / "f", dir / "moved");
    const sfs::path users = link ? dir / "outside" : dir / "f";
    sfs::create_directory(users);
    ASSERT_TRUE(write_file_bytes(users / "a.download", "the user's"));
    if (link) sfs::create_directory_symlink(users, dir / "f");
    EXPECT_FALSE(HeldOwnFolder::hold(dir / "f", *made));
    EXPECT_FALSE(HeldOwnFolder::hold(dir / "moved" / "missing", *made));
    ASSERT_TRUE(write_file_bytes(held->path() / "a.download", "resumed"));
    sfs::rename(held->path() / "a.download", held->path() / "a");
    EXPECT_EQ(read_file(dir / "moved" / "a").value_or(""), "resumed");
    EXPECT_TRUE(sfs::remove(held->path() / "a"));
    EXPECT_FALSE(sfs::exists(dir / "moved" / "a"));
    EXPECT_EQ(read_file(users / "a.download").value_or(""), "the user's");
    EXPECT_FALSE(sfs::exists(users / "a"));
    // Moved, the held one goes with its descriptor.
    const HeldOwnFolder kept = std::move(*held);
    held.reset();
    EXPECT_TRUE(sfs::equivalent(kept.path(), dir / "moved"));
  }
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
  EXPECT_NE(made->born_ns, 0u) << "the identity holds no birth time";
  FileIdentity reborn = *made;
  reborn.born_ns += 1;
  EXPECT_NE(reborn, *made);
  ASSERT_TRUE(write_file_bytes(dir / "f" / "x", "kept"));
  const auto x = file_identity(dir / "f" / "x");
  ASSERT_TRUE(x);
  EXPECT_FALSE(remove_own_folder(dir / "f", reborn, {&*x, 1}));
  EXPECT_EQ(read_file(dir / "f" / "x").value_or(""), "kept");
  EXPECT_TRUE(remove_own_folder(dir / "f", *made, {&*x, 1}));
  EXPECT_FALSE(sfs::exists(dir / "f"));
}

// The file system hands the new folder the old one's inode number: its
// birth time still tells it apart, and it is never removed as the old one.
TEST(OwnFolder, AFolderUnderAReusedInodeNumberIsAnotherOne) {
  testing::InodeReusingDisk disk;
  if (!disk.mounted()) GTEST_SKIP() << "mounting an ext4 image needs root, mkfs.ext4 and a loop device";
  const auto old = make_own_folder(disk / "part");
  ASSERT_TRUE(old);
  ASSERT_NE(old->born_ns, 0u) << "the identity holds no birth time, though ext4 keeps them";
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
  EXPECT_FALSE(remove_own_folder(disk / "part", *old, {}));
  EXPECT_EQ(read_file(disk / "part" / "the user's").value_or(""), "kept");
}

TEST(OwnFolder, IsMadeOnlyWhereNothingIs) {
  testing::TestDir dir;
  ASSERT_TRUE(write_file_bytes(dir / "file", "the user's"));
  sfs::create_directory(dir / "folder");
  sfs::create_symlink(dir / "file", dir / "link");
  sfs::create_symlink(dir / "nowhere", dir / "dangling");
  for (const char* name : {"file", "folder", "link", "dangling"}) {
    EXPECT_EQ(testing::failure_of(make_own_folder(dir / name)), testing::failure(std::errc::file_exists)) << name;
  }
  EXPECT_EQ(read_file(dir / "file").value_or(""), "the user's");
  EXPECT_FALSE(sfs::exists(dir / "nowhere"));
  ASSERT_TRUE(make_own_folder(dir / "mine"));
  EXPECT_EQ(sfs::status(dir / "mine").permissions() & sfs::perms::mask, sfs::perms::owner_all);
  EXPECT_FALSE(make_own_folder(dir / "no" / "parent"));
}

TEST(OwnFolder, RemovalTakesOnlyTheFolderItNames) {
  testing::TestDir dir;
  auto mine = make_own_folder(dir / "c");
  ASSERT_TRUE(mine);
  // Another folder under the name, or a link to the folder, stays whole.
  sfs::rename(dir / "c", dir / "moved");
  sfs::create_directory(dir / "c");
  ASSERT_TRUE(write_file_bytes(dir / "c" / "y", "the user's"));
  const auto y = file_identity(dir / "c" / "y");
  ASSERT_TRUE(y);
  EXPECT_FALSE(remove_own_folder(dir / "c", *mine, {&*y, 1}));
  EXPECT_EQ(read_file(dir / "c" / "y").value_or(""), "the user's");
  sfs::remove_all(dir / "c");
  sfs::create_directory_symlink(dir / "moved", dir / "c");
  EXPECT_FALSE(remove_own_folder(dir / "c", *mine, {}));
  EXPECT_TRUE(sfs::exists(dir / "moved"));
  EXPECT_TRUE(sfs::is_symlink(dir / "c"));
  EXPECT_FALSE(remove_own_folder(dir / "missing", *mine, {}));
  EXPECT_FALSE(remove_own_folder("", *mine, {}));
}

// What goes with the folder: the file the program wrote in it, and nothing
// put there beside it or in its place; the folder goes only once empty.
TEST(OwnFolder, RemovalTakesOnlyTheFilesTheProgramWrote) {
  testing::TestDir dir;
  ASSERT_TRUE(write_file_bytes(dir / "outside", "the user's"));
  struct Case {
    const char* name;
    // Puts the user's entry into the folder `in` beside or in place of the
    // written file `part`; gives the entry's name.
    std::function<std::string(const sfs::path& in, const sfs::path& part)> plant;
  };
  const Case cases[] = {
      {"nothing planted", nullptr},
      {"a file beside it",
       [](const sfs::path& in, const sfs::path&) {
         EXPECT_TRUE(write_file_bytes(in / "notes.txt", "the user's"));
         return std::string("notes.txt");
       }},
      {"a link beside it",
       [&](const sfs::path& in, const sfs::path&) {
         sfs::create_symlink(dir / "outside", in / "e.bin");
         return std::string("e.bin");
       }},
      {"a hard link to the user's file",
       [&](const sfs::path& in, const sfs::path&) {
         sfs::create_hard_link(dir / "outside", in / "h.bin");
         return std::string("h.bin");
       }},
      {"the written file replaced",
       [](const sfs::path& in, const sfs::path& part) {
         // Saved beside it, then put in its place: another file.
         EXPECT_TRUE(write_file_bytes(in / "saving", "the user's"));
         sfs::rename(in / "saving", part);
         return part.filename().string();
       }},
      {"a link in the written file's place",
       [&](const sfs::path&, const sfs::path& part) {
         sfs::remove(part);
         sfs::create_symlink(dir / "outside", part);
         return part.filename().string();
       }},
      {"a folder beside it",
       [](const sfs::path& in, const sfs::path&) {
         sfs::create_directories(in / "inner");
         EXPECT_TRUE(write_file_bytes(in / "inner" / "kept", "the user's"));
         return std::string("inner");
       }},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const sfs::path folder = dir / ("part-" + std::to_string(n++));
    const auto made = make_own_folder(folder);
    ASSERT_TRUE(made);
    const sfs::path part = folder / "f.bin.download";
    ASSERT_TRUE(write_file_bytes(part, "written"));
    const auto written = file_identity(part);
    ASSERT_TRUE(written);
    const std::string planted = c.plant ? c.plant(folder, part) : std::string();
    const bool removed = remove_own_folder(folder, *made, {&*written, 1});
    EXPECT_EQ(removed, planted.empty());
    EXPECT_EQ(sfs::exists(sfs::symlink_status(folder)), !planted.empty());
    if (planted.empty()) continue;
    EXPECT_TRUE(sfs::exists(sfs::symlink_status(folder / planted))) << planted;
    if (planted != part.filename().string()) {
      EXPECT_FALSE(sfs::exists(sfs::symlink_status(part)));
    }
  }
  EXPECT_EQ(read_file(dir / "outside").value_or(""), "the user's");
  EXPECT_EQ(read_file(dir / "part-4" / "f.bin.download").value_or(""), "the user's");
  EXPECT_EQ(read_file(dir / "part-6" / "inner" / "kept").value_or(""), "the user's");
}

TEST(OwnFolder, FileIdentityNamesARegularFileOnly) {
  testing::TestDir dir;
  ASSERT_TRUE(write_file_bytes(dir / "f", "x"));
  sfs::create_directory(dir / "d");
  sfs::create_symlink(dir / "f", dir / "link");
  const auto f = file_identity(dir / "f");
  ASSERT_TRUE(f);
  EXPECT_NE(f->inode, 0u);
  sfs::rename(dir / "f", dir / "g");
  EXPECT_EQ(file_identity(dir / "g"), f);  // a rename keeps it
  EXPECT_EQ(file_identity(dir / "d"), std::nullopt);
  EXPECT_EQ(file_identity(dir / "link"), std::nullopt);
  EXPECT_EQ(file_identity(dir / "missing"), std::nullopt);
  EXPECT_EQ(file_identity(""), std::nullopt);
}

}  // namespace
}  // namespace parvello::fs
