#include "src/lib/pending_update.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/fs/fs.h"
#include "platform/fs/test_dir.h"

namespace parvello {
namespace {

namespace sfs = std::filesystem;

struct Install {
  // `root` must stay the first member: members are initialised in declaration order, and the paths
  // below are built from it.
  fs::testing::TestDir root;
  sfs::path data = root.path() / "data";
  sfs::path updates = data / "updates";
  sfs::path exe = root.path() / "bin" / "parvello";
  sfs::path record = updates / "pending-update.json";
  std::vector<std::pair<std::string, std::string>> recorded;  // the version's text ("" for none), the digest

  Install() {
    sfs::create_directories(updates);
    sfs::create_directories(exe.parent_path());
    EXPECT_TRUE(fs::write_file_bytes(exe, "new program bytes"));
  }
  // Dereferenced unchecked, which relies on the constructor having written `exe`.
  std::string digest() { return *file_sha256_hex(exe); }
  void write_record(const std::string& json) { ASSERT_TRUE(fs::write_file_bytes(record, json)); }
  std::string record_json(const std::string& version, const std::string& sha, const sfs::path& old_path,
                          const sfs::path& pending) {
    json::Object o;
    // An empty `version` argument writes a default `json::Value` instead of an empty text; that is
    // how a test asks for a record without a version.
    o.set("version", version.empty() ? json::Value() : json::Value(version));
    o.set("sha256", sha);
    o.set("old_path", old_path.string());
    o.set("pending_path", pending.string());
    return json::write(json::Value(std::move(o)));
  }
  void run() {
    // Appends instead of replacing, so the size of `recorded` tells how many runs got past the
    // digest comparison.
    complete_pending_update(data, exe, [&](const std::optional<Version>& v, const std::string& s) {
      recorded.emplace_back(v ? serialize_version(*v) : "", s);
    });
  }
  // Creates missing parent folders too. The one-byte content "x" lets a test check later that a
  // file was not altered.
  sfs::path touch(const sfs::path& p) {
    sfs::create_directories(p.parent_path());
    EXPECT_TRUE(fs::write_file_bytes(p, "x"));
    return p;
  }
};

TEST(PendingUpdate, KnownDigestRecordsTheVersionAndRemovesTheLeftovers) {
  Install in;
  auto old_exe = in.touch(in.exe.string() + ".old");
  auto pending = in.touch(in.updates / "parvello-1.0.1.download");
  // A bystander in the same folder: removal goes by the paths in the record and does not sweep
  // `updates`.
  in.touch(in.updates / "other-file");
  in.write_record(in.record_json("1.0.1", in.digest(), old_exe, pending));
  in.run();
  ASSERT_EQ(in.recorded.size(), 1u);
  EXPECT_EQ(in.recorded[0].first, "1.0.1");
  EXPECT_EQ(in.recorded[0].second, in.digest());
  EXPECT_FALSE(sfs::exists(old_exe));
  EXPECT_FALSE(sfs::exists(pending));
  EXPECT_FALSE(sfs::exists(in.record));
  EXPECT_TRUE(sfs::exists(in.updates / "other-file"));
  EXPECT_TRUE(sfs::is_directory(in.updates));
}

TEST(PendingUpdate, PathsOutsideWhatTheSwapLeavesAreNeverDeleted) {
  Install in;
  auto precious = in.touch(in.root.path() / "home" / "documents" / "thesis.txt");
  auto precious_dir = in.root.path() / "home" / "documents";
  // Each case carries a valid digest, so the run reaches the removal step and the path tests alone
  // protect the files.
  struct Case {
    sfs::path old_path;
    sfs::path pending;
  } cases[] = {
      {precious, precious},
      {precious_dir, in.updates / ".." / "home" / "documents" / "thesis.txt"},
      {in.exe, in.updates / "sub" / "x"},                  // the running program itself; a nested file
      {in.exe.string() + ".old.d", in.data / "settings.json"},
  };
  in.touch(in.updates / "sub" / "x");
  in.touch(in.data / "settings.json");
  sfs::create_directories(in.exe.string() + ".old.d");
  for (const auto& c : cases) {
    // Written anew for each case, since a completed run deletes the record.
    in.write_record(in.record_json("1.0.1", in.digest(), c.old_path, c.pending));
    in.run();
    EXPECT_FALSE(sfs::exists(in.record));  // the record itself goes
  }
  // All four cases complete: refusing to delete a path does not stop the version from being
  // recorded.
  EXPECT_EQ(in.recorded.size(), std::size(cases));
  EXPECT_EQ(fs::read_file(precious).value_or(""), "x");
  EXPECT_TRUE(sfs::exists(in.exe));
  EXPECT_TRUE(sfs::exists(in.updates / "sub" / "x"));
  EXPECT_TRUE(sfs::exists(in.data / "settings.json"));
  EXPECT_TRUE(sfs::exists(in.exe.string() + ".old.d"));
}

// The link sits exactly at the executable's path plus ".old", so the path comparison passes and
// the file-type check decides. Removing a link deletes the link and not its target, which makes
// the first expectation the telling one.
TEST(PendingUpdate, OldPathThatIsALinkIsLeftAlone) {
  Install in;
  auto target = in.touch(in.root.path() / "elsewhere" / "file");
  ASSERT_EQ(::symlink(target.c_str(), (in.exe.string() + ".old").c_str()), 0);
  in.write_record(in.record_json("1.0.1", in.digest(), in.exe.string() + ".old", in.updates / "p"));
  in.run();
  EXPECT_TRUE(sfs::is_symlink(in.exe.string() + ".old"));
  EXPECT_TRUE(sfs::exists(target));
}

TEST(PendingUpdate, OtherDigestsAndBadRecordsChangeNothing) {
  Install in;
  // Only the letters a to f change, giving the same digest in a spelling that the exact comparison
  // refuses.
  std::string upper = in.digest();
  for (auto& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  // The first two records parse and stop at the digest comparison; the third has the right digest
  // but is refused for its version text.
  const std::string records[] = {
      in.record_json("1.0.1", upper, in.exe.string() + ".old", in.updates / "p"),
      in.record_json("1.0.1", std::string(64, '0'), in.exe.string() + ".old", in.updates / "p"),
      in.record_json("not a version", in.digest(), in.exe.string() + ".old", in.updates / "p"),
      R"({"version":"1.0.1","sha256":"x"})",
      "",
      "\xEF\xBB\xBF{}",
      "{broken",
  };
  auto old_exe = in.touch(in.exe.string() + ".old");
  for (const auto& r : records) {
    in.write_record(r);
    in.run();
    // The fallback "<gone>" keeps a deleted file distinct from the empty record, which also reads
    // as "".
    EXPECT_EQ(fs::read_file(in.record).value_or("<gone>"), r);
  }
  EXPECT_TRUE(in.recorded.empty());
  EXPECT_TRUE(sfs::exists(old_exe));
}

// A null version reaches the callback as no value, which `run` notes as "". The leftovers are
// removed just as for a numbered version.
TEST(PendingUpdate, NullVersionIsCompletedWithNoVersion) {
  Install in;
  auto old_exe = in.touch(in.exe.string() + ".old");
  in.write_record(in.record_json("", in.digest(), old_exe, in.updates / "p"));
  in.run();
  ASSERT_EQ(in.recorded.size(), 1u);
  EXPECT_EQ(in.recorded[0].first, "");
  EXPECT_EQ(in.recorded[0].second, in.digest());
  EXPECT_FALSE(sfs::exists(in.record));
  EXPECT_FALSE(sfs::exists(old_exe));
  // The key itself is still required.
  const std::string no_key = R"({"sha256":")" + in.digest() + R"(","old_path":"/x","pending_path":"/y"})";
  in.write_record(no_key);
  in.run();
  // Still the single entry from the first run: without the key the record is rejected before its
  // matching digest is compared.
  EXPECT_EQ(in.recorded.size(), 1u);
  EXPECT_EQ(fs::read_file(in.record).value_or("<gone>"), no_key);
}

}  // namespace
}  // namespace parvello
