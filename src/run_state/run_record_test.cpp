#include "src/run_state/run_record.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/fs/fs.h"
#include "platform/fs/small_disk.h"
#include "platform/fs/test_dir.h"
#include "platform/log/log.h"

namespace parvello {
namespace {

void put(const std::filesystem::path& p, std::string_view bytes) {
  ASSERT_TRUE(fs::write_file_bytes(p, bytes));
}

std::string get(const std::filesystem::path& p) { return fs::read_file(p).value_or("<missing>"); }

TEST(RunRecord, FirstStartWritesTheUncleanRecordWithoutALine) {
  fs::testing::TestDir dir;
  log::LogCapture log;
  auto path = dir.path() / "run.json";
  PreviousRun prev = begin_run_record(path, "1.0.0-preview.13").previous;
  EXPECT_EQ(prev, (PreviousRun{RunOutcome::Unknown, std::nullopt}));
  EXPECT_TRUE(log.lines().empty());
  EXPECT_EQ(get(path), R"({"outcome":"unclean","version":null,"started_version":"1.0.0-preview.13"})");
  EXPECT_EQ(previous_run_log_line(prev), "[RUN] previous run: Unknown (version unknown)");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "run.json.tmp"));
}

TEST(RunRecord, ReadsEveryShapeOfTheFileAsThePartSays) {
  struct Case {
    std::string bytes;
    RunOutcome outcome;
    std::optional<std::string> version;
    bool line;
  } cases[] = {
      {R"({"outcome":"clean","version":null,"started_version":"1.0.0-preview.13"})", RunOutcome::Clean,
       "1.0.0-preview.13", false},
      {R"({"outcome":"unclean","extra":1})", RunOutcome::Unclean, std::nullopt, false},
      {R"({"outcome":"clean","version":"0.9.0"})", RunOutcome::Clean, "0.9.0", false},
      {R"({"outcome":"clean","version":"0.9.0","started_version":"1.0.0"})", RunOutcome::Clean, "1.0.0", false},
      {R"({"outcome":"clean","version":"0.9.0","started_version":null})", RunOutcome::Clean, "0.9.0", false},
      {R"({"outcome":"unknown"})", RunOutcome::Unknown, std::nullopt, false},
      {" \n{\"outcome\":\"clean\"}\n ", RunOutcome::Clean, std::nullopt, false},
      {R"({"outcome":"CLEAN"})", RunOutcome::Unknown, std::nullopt, true},
      {R"({"version":"1.0.0"})", RunOutcome::Unknown, std::nullopt, true},
      {R"({"outcome":"clean","outcome":"clean"})", RunOutcome::Unknown, std::nullopt, true},
      {R"({"outcome":"clean"} x)", RunOutcome::Unknown, std::nullopt, true},
      {R"({"outcome":"clean","version":5})", RunOutcome::Unknown, std::nullopt, true},
      {R"(["clean"])", RunOutcome::Clean, std::nullopt, false},
      {"\"clean\"", RunOutcome::Unknown, std::nullopt, true},
      {"", RunOutcome::Unknown, std::nullopt, true},
      {"   \n", RunOutcome::Unknown, std::nullopt, true},
      {"\xEF\xBB\xBF{\"outcome\":\"clean\"}", RunOutcome::Unknown, std::nullopt, true},
      {"{\"outcome\":\"clean\",\"x\":\"\xFF\"}", RunOutcome::Unknown, std::nullopt, false},  // not UTF-8
      {"{\"outcome\":", RunOutcome::Unknown, std::nullopt, true},
  };
  for (const auto& c : cases) {
    fs::testing::TestDir dir;
    log::LogCapture log;
    auto path = dir.path() / "run.json";
    put(path, c.bytes);
    PreviousRun prev = begin_run_record(path, "1.0.0-preview.13").previous;
    EXPECT_EQ(prev.outcome, c.outcome) << c.bytes;
    EXPECT_EQ(prev.version, c.version) << c.bytes;
    std::vector<std::string> want;
    if (c.line) want.emplace_back(kRunRecordUnreadableLine);
    EXPECT_EQ(log.lines(), want) << c.bytes;
    // The file is rewritten as this run's unclean record in every case.
    RunFile expected{RunOutcome::Unclean, c.version, "1.0.0-preview.13"};
    EXPECT_EQ(get(path), serialize_run_file(expected)) << c.bytes;
    // A record that could not be used is kept, byte for byte, beside it.
    const bool unusable = c.line || !json::validate_utf8(c.bytes);
    std::vector<std::string> copies;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
      if (e.path().filename().string().starts_with("run.json.corrupt-")) copies.push_back(get(e.path()));
    }
    EXPECT_EQ(copies, unusable ? std::vector<std::string>{c.bytes} : std::vector<std::string>{}) << c.bytes;
  }
}

TEST(RunRecord, OrderlyExitWritesTheCleanRecordOnce) {
  fs::testing::TestDir dir;
  auto path = dir.path() / "run.json";
  put(path, R"({"outcome":"clean","version":null,"started_version":"0.9.0"})");
  PreviousRun prev = begin_run_record(path, "1.0.0-preview.13").previous;
  EXPECT_EQ(get(path), R"({"outcome":"unclean","version":"0.9.0","started_version":"1.0.0-preview.13"})");
  RunStateSlot slot;
  slot.state = RunState{path, "1.0.0-preview.13", prev, nullptr};
  finish_run_record(slot);
  EXPECT_EQ(get(path), R"({"outcome":"clean","version":"0.9.0","started_version":"1.0.0-preview.13"})");
  EXPECT_FALSE(slot.state);
  // The second exit event finds nothing and writes nothing.
  put(path, "sentinel");
  finish_run_record(slot);
  EXPECT_EQ(get(path), "sentinel");
}

TEST(RunRecord, MissingDirectoryIsCreatedAndAnUnwritablePlaceIsLogged) {
  fs::testing::TestDir dir;
  log::LogCapture log;
  auto nested = dir.path() / "a" / "b" / "run.json";
  fs::UnusableFile nested_kept(nested);
  write_run_record(nested, RunFile{RunOutcome::Clean, std::nullopt, "x"}, nested_kept);
  EXPECT_EQ(get(nested), R"({"outcome":"clean","version":null,"started_version":"x"})");
  EXPECT_TRUE(log.lines().empty());
  put(dir.path() / "file", "x");
  const auto blocked = dir.path() / "file" / "run.json";  // a file where a folder should be
  fs::UnusableFile blocked_kept(blocked);
  write_run_record(blocked, RunFile{}, blocked_kept);
  EXPECT_EQ(get(dir.path() / "file"), "x");
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_TRUE(log.lines()[0].starts_with("parvello: could not save " + blocked.string() + ": ")) << log.lines()[0];
}

// A start whose "unclean" record cannot be written (a full disk, a folder in
// the way of the temporary file) must not leave the last run's "clean" one
// behind: a crash of this run would read as a clean end.
TEST(RunRecord, AStartThatCannotWriteItsRecordNeverLeavesACleanOne) {
  constexpr const char* kClean = R"({"outcome":"clean","version":null,"started_version":"0.9.0"})";
  constexpr const char* kRunning = R"({"outcome":"unclean","version":"0.9.0","started_version":"1.0.0-preview.13"})";
  {
    fs::testing::TestDir dir;
    auto path = dir.path() / "run.json";
    put(path, kClean);
    std::filesystem::create_directories(dir.path() / "run.json.tmp");  // the temporary file cannot be made
    EXPECT_EQ(begin_run_record(path, "1.0.0-preview.13").previous.outcome, RunOutcome::Clean);
    EXPECT_EQ(get(path), kRunning);
    // The run ends in a crash: the next start sees it.
    EXPECT_EQ(begin_run_record(path, "1.0.0-preview.13").previous.outcome, RunOutcome::Unclean);
  }
  fs::testing::SmallDisk disk(64 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
  auto path = disk / "run.json";
  put(path, kClean);
  fs::testing::fill_disk(disk);
  log::LogCapture log;
  EXPECT_EQ(begin_run_record(path, "1.0.0-preview.13").previous.outcome, RunOutcome::Clean);
  ASSERT_FALSE(log.lines().empty());  // the atomic write was refused
  EXPECT_NE(get(path), kClean);
  // A crash, then a start on a disk with room again.
  fs::testing::free_disk(disk);
  EXPECT_NE(begin_run_record(path, "1.0.0-preview.13").previous.outcome, RunOutcome::Clean);
}

// An orderly end on a full disk (the temporary file refused, or a folder in
// its way) is still recorded as clean: the next start must not show a crash
// notice for it. The clean record fits where the start's "unclean" one lies.
TEST(RunRecord, AnOrderlyExitThatCannotWriteATemporaryFileIsStillRecordedClean) {
  constexpr const char* kClean = R"({"outcome":"clean","version":"0.9.0","started_version":"1.0.0-preview.13"})";
  const auto end_run = [](const std::filesystem::path& path, auto&& before_exit) {
    put(path, R"({"outcome":"clean","version":null,"started_version":"0.9.0"})");
    auto begun = begin_run_record(path, "1.0.0-preview.13");
    before_exit();
    RunStateSlot slot;
    slot.state = RunState{path, "1.0.0-preview.13", begun.previous, begun.kept};
    finish_run_record(slot);
  };
  {
    fs::testing::TestDir dir;
    auto path = dir.path() / "run.json";
    end_run(path, [&] { std::filesystem::create_directories(dir.path() / "run.json.tmp"); });
    EXPECT_EQ(get(path), kClean);
    EXPECT_EQ(begin_run_record(path, "1.0.0-preview.13").previous.outcome, RunOutcome::Clean);
  }
  fs::testing::SmallDisk disk(64 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
  auto path = disk / "run.json";
  log::LogCapture log;
  end_run(path, [&] { fs::testing::fill_disk(disk); });
  EXPECT_EQ(get(path), kClean);
  ASSERT_EQ(log.lines().size(), 2u);
  EXPECT_TRUE(log.lines()[0].starts_with("parvello: could not save " + path.string() + ": ")) << log.lines()[0];
  EXPECT_EQ(log.lines()[1], "parvello: saved " + path.string() + " in place");
  EXPECT_FALSE(std::filesystem::exists(disk / "run.json.tmp"));
}

// A record that could not be read at the start and could not be kept aside
// since (the disk is full) is not overwritten in place: its copy comes first.
TEST(RunRecord, AnUnusableRecordNotYetKeptIsNotOverwrittenInPlace) {
  fs::testing::SmallDisk disk(64 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
  auto path = disk / "run.json";
  put(path, "{damaged");
  fs::testing::fill_disk(disk);
  auto begun = begin_run_record(path, "1.0.0-preview.13");
  RunStateSlot slot;
  slot.state = RunState{path, "1.0.0-preview.13", begun.previous, begun.kept};
  finish_run_record(slot);
  EXPECT_EQ(get(path), "{damaged");
}

TEST(RunRecord, HandleAnswersAndOutcomeTexts) {
  RunStateHandle handle;
  EXPECT_EQ(json::write(previous_run_record(handle)), R"({"outcome":"unknown","version":null})");
  handle.previous = PreviousRun{RunOutcome::Clean, "1.0.0-preview.13"};
  EXPECT_EQ(json::write(previous_run_record(handle)),
            R"({"outcome":"clean","version":"1.0.0-preview.13"})");
  EXPECT_EQ(previous_run_log_line(previous_run_record(handle)), "[RUN] previous run: Clean (version 1.0.0-preview.13)");
  for (auto o : {RunOutcome::Unknown, RunOutcome::Clean, RunOutcome::Unclean}) {
    EXPECT_EQ(json::enum_from_text<RunOutcome>(json::enum_text(o)), o);
  }
  EXPECT_FALSE(json::enum_from_text<RunOutcome>("Clean"));
}

}  // namespace
}  // namespace parvello
