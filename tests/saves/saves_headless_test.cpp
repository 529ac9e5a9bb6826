// The program's data files through the real headless tool: a file damaged at
// its first bytes is kept, byte for byte, as "<name>.corrupt-<unix ms>" when
// the first change replaces it, and the new file reads back; a full and a
// read-only disk make the changing command answer the failure.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/facilities/window_state.h"
#include "platform/fs/fs.h"
#include "platform/fs/small_disk.h"
#include "platform/json/json.h"
#include "src/run_state/run_record.h"
#include "src/store/bookmarks.h"
#include "src/store/history.h"
#include "src/store/settings.h"
#include "src/windows/session.h"
#include "tests/support/headless_app.h"

namespace parvello {
namespace {

namespace sfs = std::filesystem;
using testing::HeadlessEnv;
using testing::HeadlessProcess;

using testing::invoke_line;

// Returns the contents of the copies, not their names, because the time in a name can't be
// predicted. A copy that can't be read still counts, as an empty string. Directory order is
// unspecified, so a comparison with the result is only exact for zero or one copy.
std::vector<std::string> copies_of(const sfs::path& dir, const std::string& name) {
  std::vector<std::string> out;
  for (const auto& e : sfs::directory_iterator(dir)) {
    if (e.path().filename().string().starts_with(name + ".corrupt-")) out.push_back(fs::read_file(e.path()).value_or(""));
  }
  return out;
}

// Good bytes with their start overwritten.
std::string damaged(std::string good) {
  // The explicit length 3 is needed because the literal holds a NUL byte, which would otherwise
  // end the string after one byte. The size stays the same: settings that begin with {"b become ff
  // 00 01 followed by the untouched rest. The byte ff can't occur in UTF-8 and the opening brace
  // is gone, so the text is no longer a JSON document.
  good.replace(0, 3, std::string("\xff\x00\x01", 3));
  return good;
}

// Each case runs in its own environment and data folder, so a copy found there can only come from
// that case's file. The order matters: damage the file, start, make one change, exit, and look at
// the folder only after the process has ended.
TEST(SavesThroughTheTool, EveryDataFileDamagedAtItsStartIsKeptBeforeTheFirstChangeReplacesIt) {
  struct Case {
    const char* file;
    std::string good;
    const char* change;  // a command of `main`, or none (the start or the exit rewrites the file)
    json::Value args;
    // Whether the program's own reader accepts the bytes. It is applied to the file left after
    // exit, so a replacement that differs from the damaged bytes but can't be loaded still fails.
    std::function<bool(const std::string&)> reads;
  };
  const Case cases[] = {
      {"settings.json", R"({"bui_complete":true,"booster":false})", "set_booster", json::Object{{"enabled", true}},
       [](const std::string& b) { return parse_settings_file(b).has_value(); }},
      {"history.json", R"({"entries":[{"url":"https://a.example/","title":"A","visited_at":5}]})", "clear_history",
       json::Object{}, [](const std::string& b) { return parse_history_file(b).has_value(); }},
      {"bookmarks.json", R"({"next_id":1,"items":[],"folders":[]})", "add_bookmark",
       json::Object{{"url", "https://b.example/"}, {"title", "B"}},
       [](const std::string& b) { return parse_bookmarks_file(b).has_value(); }},
      {"session.json", R"({"windows":[{"tabs":[{"url":"https://s.example/","title":"S"}]}]})", "create_tab",
       json::Object{{"url", "https://t.example/"}},
       [](const std::string& b) { return parse_session_file(b).has_value(); }},
      {"run.json", R"({"outcome":"clean","version":"1.0.0"})", nullptr, json::Object{},
       [](const std::string& b) { return parse_run_file(b).has_value(); }},
      {".window-state.json", R"({"main":{"width":1,"height":1,"x":0,"y":0,"prev_x":0,"prev_y":0,)"
                             R"("maximized":false,"visible":true,"decorated":true,"fullscreen":false}})",
       nullptr, json::Object{}, [](const std::string& b) {
         // This reader takes a path instead of text, so the bytes go through a scratch file first.
         // It returns a collection, and an empty one counts as unreadable.
         fs::testing::TestDir d;
         return fs::write_file_bytes(d / "w.json", b) && !facilities::read_window_states(d / "w.json").empty();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    HeadlessEnv env;
    const auto data = env.root.path() / "data";
    sfs::create_directories(data);
    // Without a finished first-run flag the start would show the setup flow instead of an ordinary
    // run. The settings case is left out because its own damaged file takes this name just below.
    if (std::string(c.file) != "settings.json") {
      ASSERT_TRUE(fs::write_file_bytes(data / "settings.json", R"({"bui_complete":true})"));
    }
    const std::string bytes = damaged(c.good);
    ASSERT_TRUE(fs::write_file_bytes(data / c.file, bytes));
    {
      // The inner block ends the tool's lifetime before the folder is examined.
      HeadlessProcess tool(env.args(data), env.root.path());
      ASSERT_EQ(tool.request(R"({"op":"start"})"), json::Value(true));
      if (c.change) {
        const auto answer = tool.exchange(invoke_line(c.change, c.args));
        // A command may answer at once or be left pending, and both are accepted here. The real
        // proof that the change was saved is the file read after exit.
        EXPECT_TRUE(answer.find("ok") || answer.find("pending")) << json::write(answer);
      }
      tool.request(R"({"op":"exit"})");
      // Waiting for the process to end is needed before reading the folder, since some of these
      // files are rewritten only at exit.
      EXPECT_EQ(tool.wait_exit(), 0);
    }
    // Comparing with a one-element list checks three things at once: a copy was made, it holds the
    // damaged bytes unchanged, and later saves in the same run did not make a second copy.
    EXPECT_EQ(copies_of(data, c.file), std::vector<std::string>{bytes});
    const auto now = fs::read_file(data / c.file);
    ASSERT_TRUE(now);
    EXPECT_NE(*now, bytes);
    EXPECT_TRUE(c.reads(*now)) << *now;
    for (const auto& e : sfs::directory_iterator(data)) {
      EXPECT_FALSE(e.path().filename().string().ends_with(".tmp")) << e.path();
    }
  }
}

TEST(SavesThroughTheTool, StartRemovesStaleTemporaryFilesAndSaysOnceWhatIsInTheWay) {
  HeadlessEnv env;
  const auto data = env.root.path() / "data";
  // The temporary name is taken by a folder that isn't empty. A plain remove can delete a file or
  // an empty folder but not this one, so the obstacle survives the start and the later save runs
  // into it.
  sfs::create_directories(data / "bookmarks.json.tmp" / "inside");
  ASSERT_TRUE(fs::write_file_bytes(data / "settings.json", R"({"bui_complete":true})"));
  // One leftover is half a document and the next is empty, so removal can't depend on what a stale
  // file contains.
  ASSERT_TRUE(fs::write_file_bytes(data / "session.json.tmp", "{\"windows\":["));
  ASSERT_TRUE(fs::write_file_bytes(data / "history.json.tmp", ""));
  HeadlessProcess tool(env.args(data), env.root.path());
  ASSERT_EQ(tool.request(R"({"op":"start"})"), json::Value(true));
  EXPECT_FALSE(sfs::exists(data / "session.json.tmp"));
  EXPECT_FALSE(sfs::exists(data / "history.json.tmp"));
  const auto log = tool.request(R"({"op":"log"})");
  std::vector<std::string> about;
  for (const auto& line : *log.as_array()) {
    // The filter takes any line that mentions a temporary file, so the comparison below also fails
    // if the warning is repeated or if the two leftovers that were removed are reported.
    if (line.as_string()->contains("json.tmp")) about.push_back(*line.as_string());
  }
  EXPECT_EQ(about, std::vector<std::string>{"parvello: " + (data / "bookmarks.json.tmp").string() +
                                            " cannot be used as a temporary file; saves of " +
                                            (data / "bookmarks.json").string() + " will fail until it is removed"});
  const auto answer = tool.exchange(invoke_line("add_bookmark", json::Object{{"url", "https://a.example/"}, {"title", "A"}}));
  ASSERT_TRUE(answer.find("err")) << json::write(answer);
  EXPECT_EQ(*answer["err"].as_string(), "could not save " + (data / "bookmarks.json").string() +
                                            ": could not write the temporary file: Is a directory");
  // The refused bookmark must not stay in memory either: the list is still empty, as it was before
  // the command.
  EXPECT_EQ(tool.request(invoke_line("get_bookmarks")), json::Value(json::Array{}));
  tool.request(R"({"op":"exit"})");
}

// Every file of a folder, by name, with its bytes.
std::map<std::string, std::string> files_in(const sfs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : sfs::recursive_directory_iterator(dir)) {
    // Keys are paths relative to the folder, so snapshots of one folder taken under different
    // names can be compared. Folders themselves are not recorded, only the regular files in them.
    if (e.is_regular_file()) out[sfs::relative(e.path(), dir).string()] = fs::read_file(e.path()).value_or("?");
  }
  return out;
}

// A data folder moved away while the browser runs is never written again at
// its old name: the change that cannot be saved says so, no folder is made
// there, and a folder that later takes the name (another browser's, which
// may run there) is left exactly as that browser wrote it, up to and through
// the first browser's exit. The moved folder keeps what was saved before.
TEST(SavesThroughTheTool, AFolderMovedAwayIsNeverWrittenAgainAtItsOldName) {
  HeadlessEnv env;
  const auto data = env.root.path() / "data";
  const auto moved = env.root.path() / "moved";
  sfs::create_directories(data);
  ASSERT_TRUE(fs::write_file_bytes(data / "settings.json", R"({"bui_complete":true})"));
  HeadlessProcess first(env.args(data), env.root.path());
  ASSERT_EQ(first.request(R"({"op":"start"})"), json::Value(true));
  const auto bookmark = [](const char* url) {
    return invoke_line("add_bookmark", json::Object{{"url", url}, {"title", "B"}});
  };
  // A successful save first, so that the folder holds a bookmark file before it moves and the
  // later refusal can only come from the move.
  ASSERT_TRUE(first.exchange(bookmark("https://before.example/")).find("ok"));
  sfs::rename(data, moved);
  // Taken after the rename and before any further command, this is the state the moved folder must
  // still have when the first browser has exited.
  const auto kept = files_in(moved);

  const auto refused = first.exchange(bookmark("https://after-move.example/"));
  ASSERT_TRUE(refused.find("err")) << json::write(refused);
  EXPECT_TRUE(refused["err"].as_string()->contains("moved away or replaced")) << json::write(refused);
  // The answer is ignored on purpose: opening a tab may succeed even though the session can't be
  // saved. What counts is that the attempt doesn't create the old folder again, which the next
  // line checks.
  first.exchange(invoke_line("create_tab", json::Object{{"url", "https://t.example/"}}));
  EXPECT_FALSE(sfs::exists(data));

  // Another browser takes the old name with a folder of its own.
  sfs::create_directories(data);
  ASSERT_TRUE(fs::write_file_bytes(data / "settings.json", R"({"bui_complete":true})"));
  // Started with the same data path while the first process is still running, so both now refer to
  // one name but to different folders.
  HeadlessProcess second(env.args(data), env.root.path());
  ASSERT_EQ(second.request(R"({"op":"start"})"), json::Value(true));
  ASSERT_TRUE(second.exchange(bookmark("https://second.example/")).find("ok"));
  // The second browser gets no more commands until the comparison, so any difference found there
  // would be the first browser's writing.
  const auto theirs = files_in(data);
  EXPECT_TRUE(first.exchange(bookmark("https://after-replace.example/")).find("err"));
  first.exchange(invoke_line("create_tab", json::Object{{"url", "https://u.example/"}}));
  first.request(R"({"op":"exit"})");
  EXPECT_EQ(first.wait_exit(), 0);
  // Compared before the second browser is told to exit, because its own exit may rewrite files and
  // would hide or fake a difference.
  EXPECT_EQ(files_in(data), theirs);
  EXPECT_EQ(files_in(moved), kept);
  second.request(R"({"op":"exit"})");
  EXPECT_EQ(second.wait_exit(), 0);
}

TEST(SavesThroughTheTool, FullAndReadOnlyDisksAnswerTheFailureAndTheStateFollowsTheFile) {
  fs::testing::SmallDisk disk(64 * 1024);
  // The limits come from a real mounted file system, so without the right to mount one there is
  // nothing to test and the test is skipped, not failed.
  if (!disk.mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
  HeadlessEnv env;
  ASSERT_TRUE(fs::write_file_bytes(disk / "settings.json", R"({"bui_complete":true})"));
  // Someone else's file, removed later to free the disk.
  ASSERT_TRUE(fs::write_file_bytes(disk / "other", std::string(40 * 1024, 'o')));
  HeadlessProcess tool(env.args(disk.path()), env.root.path());
  ASSERT_EQ(tool.request(R"({"op":"start"})"), json::Value(true));
  tool.request(R"({"op":"log"})");
  int ok = 0;
  int failed = 0;
  // With 40 KiB of the 64 taken, under 24 KiB (24,576 bytes) remain. Each address is over 300
  // bytes, so 120 bookmarks need more than 36,000 bytes and the disk must fill before the loop
  // ends.
  for (int i = 0; i < 120; ++i) {
    const auto answer = tool.exchange(invoke_line(
        "add_bookmark", json::Object{{"url", "https://page-" + std::to_string(i) + ".example/" + std::string(300, 'x')},
                                     {"title", "Page"}}));
    if (answer.find("ok")) {
      ++ok;
    } else {
      ++failed;
      // An error that isn't a string becomes an empty one, so the two checks below fail with a
      // message instead of dereferencing nothing.
      const std::string error = answer["err"].as_string() ? *answer["err"].as_string() : "";
      // Searching backwards from position 0 can match only at the very start, so this is a prefix
      // check.
      EXPECT_EQ(error.rfind("could not save " + (disk / "bookmarks.json").string() + ": ", 0), 0u) << error;
      EXPECT_TRUE(error.ends_with("No space left on device")) << error;
    }
  }
  // Both outcomes must occur, or the comparisons that follow would prove nothing about a disk that
  // fills up midway.
  EXPECT_GT(ok, 0);
  EXPECT_GT(failed, 0);
  // The next answer, the file and the log agree.
  const auto shown = tool.request(invoke_line("get_bookmarks"));
  const auto file = parse_bookmarks_file(fs::read_file(disk / "bookmarks.json").value_or(""));
  ASSERT_TRUE(file);
  ASSERT_TRUE(shown.as_array());
  EXPECT_EQ(shown.as_array()->size(), file->items.size());
  // Three counts must agree: the list the program shows, the items in the file, and the successful
  // answers. A refused bookmark kept in memory would make the shown list longer than the file.
  EXPECT_EQ(static_cast<int>(file->items.size()), ok);
  const auto log = tool.request(R"({"op":"log"})");
  int lines = 0;
  for (const auto& line : *log.as_array()) lines += line.as_string()->starts_with("parvello: could not save ");
  // One log line for each refused bookmark, neither fewer nor repeated. A failed save of another
  // file, logged the same way, would also break the count.
  EXPECT_EQ(lines, failed);
  for (const auto& e : sfs::directory_iterator(disk.path())) {
    // A failed save must clear away its partial temporary file, and a full disk must not be
    // mistaken for a damaged file, which would leave a copy.
    EXPECT_FALSE(e.path().filename().string().ends_with(".tmp")) << e.path();
    EXPECT_FALSE(e.path().filename().string().contains(".corrupt-")) << e.path();
  }

  // Read-only: the setting answers the failure and reads back as the file has it.
  ASSERT_TRUE(disk.set_read_only(true));
  const auto ro = tool.exchange(invoke_line("set_booster", json::Object{{"enabled", true}}));
  ASSERT_TRUE(ro.find("err")) << json::write(ro);
  EXPECT_TRUE(ro["err"].as_string()->ends_with("Read-only file system"));
  // The settings file written at the top has no booster entry, so the value was off before.
  // Reading true here would mean the refused change had stayed in memory.
  EXPECT_EQ(tool.request(invoke_line("get_browser_settings"))["booster"], json::Value(false));
  ASSERT_TRUE(disk.set_read_only(false));

  // Freed: the next change is saved.
  sfs::remove(disk / "other");
  const auto later = tool.exchange(invoke_line("add_bookmark", json::Object{{"url", "https://later.example/"}, {"title", "L"}}));
  EXPECT_TRUE(later.find("ok")) << json::write(later);
  EXPECT_TRUE(tool.exchange(invoke_line("set_booster", json::Object{{"enabled", true}})).find("ok"));
  tool.request(R"({"op":"exit"})");
  EXPECT_EQ(tool.wait_exit(), 0);
  const auto after = parse_bookmarks_file(fs::read_file(disk / "bookmarks.json").value_or(""));
  ASSERT_TRUE(after);
  // Exactly one more than before: the new bookmark is last, and none of those refused earlier come
  // back with the first save that succeeds.
  EXPECT_EQ(after->items.size(), file->items.size() + 1);
  EXPECT_EQ(after->items.back().url, "https://later.example/");
}

// A first run whose flag cannot be saved still ends for this run, whether the
// flow finishes or its window is closed: every browser window hears
// bui-completed and `main` comes forward, and the flow shows again at the next
// start.
TEST(SavesThroughTheTool, AFirstRunThatCannotBeSavedEndsForThisRunAndShowsAgainNextStart) {
  // Both ways of ending the flow go through the same checks after the window is gone; only the
  // first also checks the command's answer. Each pass has a fresh disk with no settings file,
  // which is what makes it a first run.
  for (const bool finished_by_command : {true, false}) {
    SCOPED_TRACE(finished_by_command ? "complete_bui" : "window closed");
    fs::testing::SmallDisk disk(256 * 1024);
    if (!disk.mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
    HeadlessEnv env;
    // Gives a null value when no window has the label, which the check after closing uses to tell
    // that the window is gone.
    auto window = [](const json::Value& state, const std::string& label) {
      for (const auto& w : *state["windows"].as_array()) {
        if (w["label"] == json::Value(label)) return w;
      }
      return json::Value();
    };
    auto completed_events = [](HeadlessProcess& tool) {
      int n = 0;
      const json::Value list = tool.request(R"({"op":"events"})");
      for (const auto& e : *list.as_array()) n += e["event"] == json::Value("bui-completed");
      return n;
    };
    {
      HeadlessProcess tool(env.args(disk.path()), env.root.path());
      ASSERT_EQ(tool.request(R"({"op":"start"})"), json::Value(true));
      ASSERT_EQ(window(tool.request(R"({"op":"state"})"), "setup")["visible"], json::Value(true));
      // Made read-only only after the start, so that the setup window is already up and the save
      // of the flag is what fails.
      ASSERT_TRUE(disk.set_read_only(true));
      completed_events(tool);
      if (finished_by_command) {
        // The line is built by hand because the call has to come from the setup window's webview.
        const auto answer = tool.exchange(json::write(
            json::Value(json::Object{{"op", "invoke"}, {"webview", "setup"}, {"cmd", "complete_bui"}, {"args", json::Object{}}})));
        ASSERT_TRUE(answer.find("err")) << json::write(answer);
        const std::string error = *answer["err"].as_string();
        EXPECT_TRUE(error.starts_with("could not save " + (disk / "settings.json").string() + ": ")) << error;
        EXPECT_TRUE(error.ends_with("Read-only file system")) << error;
        EXPECT_EQ(completed_events(tool), 1);
        // The window that called stays, so the flow can say what happened.
        const auto state = tool.request(R"({"op":"state"})");
        EXPECT_EQ(window(state, "setup")["visible"], json::Value(true));
        // Unlike a bookmark or the booster setting, this flag stays set in memory when its save
        // fails. Otherwise the user would be held in the setup flow by a disk that can't be
        // written.
        EXPECT_EQ(tool.request(invoke_line("bui_complete")), json::Value(true));
      }
      // Reports the window as destroyed by the engine. In the first pass this comes after the
      // command has already finished the flow; in the second it is the only thing that ends it.
      tool.request(R"({"op":"engine","window":"setup","event":"destroyed"})");
      EXPECT_EQ(completed_events(tool), 1);
      const auto state = tool.request(R"({"op":"state"})");
      EXPECT_EQ(window(state, "setup"), json::Value());
      EXPECT_EQ(window(state, "main")["visible"], json::Value(true));
      EXPECT_EQ(window(state, "main")["focused"], json::Value(true));
      EXPECT_EQ(tool.request(invoke_line("bui_complete")), json::Value(true));
      tool.request(R"({"op":"exit"})");
      EXPECT_EQ(tool.wait_exit(), 0);
    }
    ASSERT_TRUE(disk.set_read_only(false));
    HeadlessProcess again(env.args(disk.path()), env.root.path());
    ASSERT_EQ(again.request(R"({"op":"start"})"), json::Value(true));
    // A new process knows only what is on the disk, where the flag never arrived, so it answers
    // false and shows the setup window again. The first process answered true until it exited.
    EXPECT_EQ(again.request(invoke_line("bui_complete")), json::Value(false));
    EXPECT_EQ(window(again.request(R"({"op":"state"})"), "setup")["visible"], json::Value(true));
    again.request(R"({"op":"exit"})");
  }
}

}  // namespace
}  // namespace parvello
