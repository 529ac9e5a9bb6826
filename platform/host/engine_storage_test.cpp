#include "platform/host/engine_storage.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "platform/fs/held_folder.h"
#include "platform/fs/test_dir.h"
#include "platform/log/log.h"

namespace parvello::host {
namespace {

namespace stdfs = std::filesystem;

void write(const stdfs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::string read(const stdfs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A data folder the process holds, with the engine's folder of a profile in
// it, and an outside folder that is not the browser's.
struct EngineFolder {
  fs::testing::TestDir root;
  stdfs::path data = root / "data";
  stdfs::path engine = data / "profiles" / "default";
  stdfs::path outside = root / "outside";
  int fd = -1;
  std::optional<fs::HeldFolder> held;
  EngineFolder() {
    stdfs::create_directories(data);
    stdfs::create_directories(outside / "default");
    write(outside / "Cookies", "outside cookies");
    write(outside / "default" / "Cookies", "outside profile cookies");
    fd = ::open(data.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    held.emplace(data, fd);
  }
  ~EngineFolder() {
    held.reset();
    ::close(fd);
  }
};

// Whatever is planted in the engine's folder, or on the way to it, to make
// the engine write into a file that is not its own is set aside under a name
// saying so (and said in the log): the engine gets a real folder of the data
// folder, the outside files keep their bytes, and the engine's own files stay.
TEST(EngineStoragePath, SetsAsideLinksTheEngineWouldWriteThrough) {
  struct Case {
    const char* name;
    std::function<void(EngineFolder&)> plant;
    stdfs::path set_aside;  // relative to the data folder
  };
  const Case cases[] = {
      {"a linked folder on the way",
       [](EngineFolder& f) { stdfs::create_directory_symlink(f.outside, f.data / "profiles"); },
       "profiles.set-aside-link"},
      {"a file where a folder belongs",
       [](EngineFolder& f) {
         stdfs::create_directories(f.data / "profiles");
         write(f.data / "profiles" / "default", "not a folder");
       },
       "profiles/default.set-aside-not-a-folder"},
      {"a linked file",
       [](EngineFolder& f) {
         stdfs::create_directories(f.engine);
         stdfs::create_symlink(f.outside / "Cookies", f.engine / "Cookies");
       },
       "profiles/default/Cookies.set-aside-link"},
      {"a hard-linked file",
       [](EngineFolder& f) {
         stdfs::create_directories(f.engine);
         stdfs::create_hard_link(f.outside / "Cookies", f.engine / "Visited Links");
       },
       "profiles/default/Visited Links.set-aside-hard-link"},
      {"a linked subfolder",
       [](EngineFolder& f) {
         stdfs::create_directories(f.engine);
         stdfs::create_directory_symlink(f.outside, f.engine / "Local Storage");
       },
       "profiles/default/Local Storage.set-aside-link"},
      {"a linked file deep down",
       [](EngineFolder& f) {
         stdfs::create_directories(f.engine / "Local Storage" / "leveldb");
         stdfs::create_symlink(f.outside / "Cookies", f.engine / "Local Storage" / "leveldb" / "CURRENT");
       },
       "profiles/default/Local Storage/leveldb/CURRENT.set-aside-link"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EngineFolder f;
    c.plant(f);
    stdfs::create_directories(f.engine.parent_path().parent_path());
    log::LogCapture log;

    const stdfs::path store = engine_storage_path(f.engine);

    // The engine's folder is a real folder of the data folder, and what it
    // writes there lands there.
    EXPECT_EQ(stdfs::canonical(store), stdfs::canonical(f.engine));
    for (stdfs::path p = f.engine; p != f.data; p = p.parent_path()) {
      EXPECT_FALSE(stdfs::is_symlink(p)) << p;
      EXPECT_TRUE(stdfs::is_directory(p)) << p;
    }
    for (const char* file : {"Cookies", "Visited Links"}) {
      write(store / file, "the engine's");
      EXPECT_EQ(read(f.engine / file), "the engine's") << file;
    }
    // The planted entry is kept, under a name that says what it is.
    const stdfs::path aside = f.data / c.set_aside;
    EXPECT_TRUE(stdfs::exists(stdfs::symlink_status(aside))) << aside;
    const auto lines = log.lines();
    EXPECT_EQ(lines.size(), 1u);
    if (!lines.empty()) {
      EXPECT_NE(lines[0].find(aside.filename().string()), std::string::npos) << lines[0];
    }
    // Nothing outside was written, nor deleted.
    EXPECT_EQ(read(f.outside / "Cookies"), "outside cookies");
    EXPECT_EQ(read(f.outside / "default" / "Cookies"), "outside profile cookies");
    EXPECT_FALSE(stdfs::exists(f.outside / "default" / "default"));
  }
}

// The engine's own files, each with one name, stay where they are, and an
// entry set aside on an earlier start is not set aside again.
TEST(EngineStoragePath, LeavesTheEnginesOwnFilesAlone) {
  EngineFolder f;
  stdfs::create_directories(f.engine / "Local Storage" / "leveldb");
  write(f.engine / "Cookies", "own cookies");
  write(f.engine / "Local Storage" / "leveldb" / "CURRENT", "own current");
  stdfs::create_symlink(f.outside / "Cookies", f.engine / "History.set-aside-link");
  log::LogCapture log;

  const stdfs::path store = engine_storage_path(f.engine);

  EXPECT_EQ(stdfs::canonical(store), stdfs::canonical(f.engine));
  EXPECT_EQ(read(f.engine / "Cookies"), "own cookies");
  EXPECT_EQ(read(f.engine / "Local Storage" / "leveldb" / "CURRENT"), "own current");
  EXPECT_TRUE(stdfs::is_symlink(f.engine / "History.set-aside-link"));
  EXPECT_TRUE(log.lines().empty());
}

}  // namespace
}  // namespace parvello::host
