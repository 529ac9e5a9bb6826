// Every command that changes what the profile keeps, run once on a full disk
// and once on a read-only one, through the real headless tool. A command of
// the Store answers an error and nothing changed, or it answers ok and the
// change is still there after a restart: none answers ok and loses its
// change. A tab or window command always acts, every window is told once
// that the open tabs cannot be saved, and after the disk is freed and the
// program restarted the last saved session comes back whole.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/fs/fs.h"
#include "platform/fs/small_disk.h"
#include "platform/json/json.h"
#include "tests/support/headless_app.h"

namespace parvello {
namespace {

namespace sfs = std::filesystem;
using json::Object;
using json::Value;
using testing::HeadlessEnv;

// A started tool on the disk, its `main` window restored as the chrome does.
class Tool : public testing::HeadlessApp {
 public:
  // The tool listens for "session-unsaved" from the start, so that unsaved_notices can count the
  // warnings afterwards.
  Tool(const HeadlessEnv& env, const sfs::path& data) : HeadlessApp(env, data, {"session-unsaved"}) {
    // Session restore is asked for here, so a new Tool on a used profile already shows its saved
    // tabs. A tool that failed to start is sent nothing, and the test's own ASSERT on started()
    // reports it.
    if (started()) ok("browser_ui_ready");
  }
  ~Tool() {
    if (started()) exit();
  }
  // Hides the base's exit to require status 0, also when the disk is full or read-only at that
  // moment: a session that cannot be saved must not turn into a failed exit.
  void exit() { EXPECT_EQ(HeadlessApp::exit(), 0); }
  // The whole answer, waiting out a pending one.
  Value call(const std::string& cmd, const Value& args = Object{}, const std::string& webview = "main") {
    return settled_call(cmd, args, webview);
  }
  // An error answer fails the test with the command and its answer, then yields a null value. Use
  // call instead where an error is an accepted outcome, as it is for the command under test.
  Value ok(const std::string& cmd, const Value& args = Object{}, const std::string& webview = "main") {
    auto answer = call(cmd, args, webview);
    EXPECT_TRUE(answer.find("ok")) << cmd << " -> " << json::write(answer);
    return answer.find("ok") ? answer["ok"] : Value();
  }
  // Sends a raw request past the command layer. It serves the operations that are not commands,
  // such as "state", and the engine events that belong to no tab.
  Value request(Object members) { return process().request(json::write(Value(std::move(members)))); }
  // The window is closed as its window system would.
  void destroy_window(const std::string& label) {
    EXPECT_EQ(request(Object{{"op", "engine"}, {"window", label}, {"event", "destroyed"}}), Value(true));
  }
  // The tab ids of `main`, in strip order.
  std::vector<std::string> tabs() {
    std::vector<std::string> out;
    const Value list = ok("get_tabs");
    if (list.as_array()) {
      for (const auto& t : *list.as_array()) out.push_back(t["id"].as_string() ? *t["id"].as_string() : "");
    }
    return out;
  }
  // The id of `main`'s tab showing `url`.
  std::string tab_at(const std::string& url) {
    // Addresses stand in for ids here because ids are new at each start. The first tab in strip
    // order wins when two show the same address, and the result is an empty string when none does.
    const Value list = ok("get_tabs");
    for (const auto& t : *list.as_array()) {
      if (t["url"] == Value(url) && t["id"].as_string()) return *t["id"].as_string();
    }
    return std::string();
  }
  // Loads `url` in the tab as the engine would, with its title.
  void visit(const std::string& tab, const std::string& url, const std::string& title) {
    // The title arrives before the load finishes, so the page already has it when the visit ends.
    // make_profile relies on each call adding one history row: three visits, three rows.
    engine(tab, "navigation-starting", Object{{"url", url}});
    engine(tab, "title-changed", Object{{"title", title}});
    engine(tab, "page-load", Object{{"phase", "finished"}, {"url", url}});
  }
};

// What survives a restart of `main`'s tabs: ids are new at each start.
Value tabs_kept(Tool& tool) {
  json::Array out;
  const Value list = tool.ok("get_tabs");
  for (const auto& t : *list.as_array()) {
    out.push_back(Value(Object{{"url", t["url"]}, {"pinned", t["pinned"]}, {"muted", t["muted"]},
                               {"group", t["group_name"]}, {"collapsed", t["group_collapsed"]}}));
  }
  // The closed list and the window count are part of the comparison because `main`'s strip alone
  // would miss some changes: create_window adds a window and leaves the strip as it was.
  return Value(Object{{"tabs", Value(std::move(out))}, {"closed", tool.ok("get_closed_tabs")},
                      {"windows", static_cast<std::uint64_t>(tool.request(Object{{"op", "state"}})["windows"].as_array()->size())}});
}

// The site list alone is not enough. Turning p.example's camera from allow to block leaves the
// same sites listed, and only that origin's rows differ. r.example has no decision in the profile
// and is there for the answered prompt.
Value permissions_kept(Tool& tool) {
  Object out{{"sites", tool.ok("permission_sites")}};
  for (const char* origin : {"https://p.example", "https://q.example", "https://r.example"}) {
    out.set(origin, tool.ok("site_permissions", Object{{"origin", origin}}));
  }
  return Value(std::move(out));
}

// The skipped version is shown nowhere but in a check's outcome: it is read
// from the settings file, so an answer of ok over an unchanged file shows.
std::function<Value(Tool&)> update_kept(const sfs::path& data) {
  // The path is captured by copy because the function is kept in the case table and called later.
  // A missing or unparsable settings.json reads as null, which then shows as no skipped version
  // instead of stopping the run.
  return [data](Tool& tool) {
    const Value settings = json::parse(fs::read_file(data / "settings.json").value_or("null")).value_or(Value());
    return Value(Object{{"autoCheck", tool.ok("get_update_state")["autoCheck"]},
                        {"whatsNew", tool.ok("whats_new_state")["seenVersion"]},
                        {"skipped", settings.find("update") ? settings["update"]["skipped_version"] : Value()}});
  };
}

Value bookmarks_kept(Tool& tool) {
  return Value(Object{{"items", tool.ok("get_bookmarks")}, {"folders", tool.ok("get_bookmark_folders")}});
}

// The cases fill this by position, so the order of the fields matters. The run calls `before`,
// then `read`, then `args`, all while the disk still has room. A change made by `before` must
// therefore be saved by then, since a tab case expects it back after the restart.
struct DiskCase {
  const char* cmd;
  // The arguments, read from the started tool (ids change at each start).
  std::function<Value(Tool&)> args;
  // What the command changes, as the application shows it.
  std::function<Value(Tool&)> read;
  // Done before the disk fills and before `read` is first taken, when the
  // command answers something the engine asked (a permission prompt) or a
  // dialog, or needs a tab group, a second window or a drag.
  std::function<void(Tool&)> before = nullptr;
  // A tab or window command: it acts whatever the disk says.
  bool tabs = false;
};

// The parse result is dereferenced unchecked, so this is only for JSON literals written in the
// test.
Value fixed(const char* text) { return *json::parse(text); }
std::function<Value(Tool&)> args_of(const char* text) {
  // The text is parsed once, when the table is built, and each call returns a copy. Arguments
  // holding an id that changes at each start need a lambda over the tool instead.
  return [v = fixed(text)](Tool&) { return v; };
}
std::function<Value(Tool&)> settings_read = [](Tool& t) { return t.ok("get_browser_settings"); };
std::function<Value(Tool&)> history_read = [](Tool& t) { return t.ok("get_history"); };
std::function<Value(Tool&)> downloads_read = [](Tool& t) {
  // The live list carries the transfer's speed; the kept part is the rest.
  json::Array out;
  const Value list = t.ok("get_downloads");
  for (const auto& d : *list.as_array()) out.push_back(Value(Object{{"id", d["id"]}, {"path", d["path"]}}));
  return Value(std::move(out));
};

// The id of the bookmark or folder named `name`.
Value id_named(Tool& t, const char* list, const char* key, const std::string& name) {
  // Takes the first entry whose `key` equals `name`, or null when there is none. Bookmarks are
  // named by "title" and folders by "name", so the list and the key have to be chosen together.
  const Value items = t.ok(list);
  for (const auto& b : *items.as_array()) {
    if (b[key] == Value(name)) return b["id"];
  }
  return Value();
}

// A second window with a tab of its own, for the moves between windows; the
// tab's id.
std::string open_second_window(Tool& t) {
  // create_window answers with the new window's label, which is then used as the webview that
  // sends create_tab. That is what puts the tab in the new window and not in `main`.
  const Value label = t.ok("create_window");
  const Value tab = t.ok("create_tab", fixed(R"({"url":"https://o.example/"})"), label.as_string() ? *label.as_string() : "");
  return tab["id"].as_string() ? *tab["id"].as_string() : "";
}

// The label of the window that is not `main`.
std::string second_window(Tool& t) {
  // Takes the first label that is not `main`, so it is only unambiguous with two windows open. It
  // gives an empty string when `main` is alone.
  const Value windows = t.request(Object{{"op", "state"}})["windows"];
  for (const auto& w : *windows.as_array()) {
    if (w["label"] != Value("main") && w["label"].as_string()) return *w["label"].as_string();
  }
  return std::string();
}

// Builds the table anew for each disk mode. The lambdas that need `outside` copy it, because they
// run after this function has returned.
std::vector<DiskCase> disk_cases(const sfs::path& data, const sfs::path& outside) {
  std::vector<DiskCase> c;
  auto setting = [&](const char* cmd, const char* args) { c.push_back({cmd, args_of(args), settings_read}); };
  // Each value here has to differ from what the profile already holds. A command that answers ok
  // is required to change what `read` shows, so setting the current value again would fail the
  // case.
  setting("set_search_engine", R"({"engine":"bing"})");
  setting("set_startup", R"({"startup":"newTab"})");
  setting("set_chrome_behaviour", R"({"behaviour":"autoHide"})");
  setting("set_homepage", R"({"homepage":"https://home.example/"})");
  setting("set_default_zoom", R"({"zoom":1.5})");
  setting("set_new_tab_recents", R"({"show":false})");
  setting("set_show_bookmarks_bar", R"({"show":true})");
  setting("set_memory_saver", R"({"enabled":true})");
  setting("set_energy_saver", R"({"enabled":true})");
  setting("set_booster", R"({"enabled":true})");
  setting("set_autofill", R"({"enabled":false})");
  setting("set_password_save_offers", R"({"enabled":false})");
  setting("set_velmoray", R"({"enabled":false})");
  const auto download_dir = [](Tool& t) { return t.ok("get_download_dir"); };
  // There is something to clear because make_profile writes a download_dir into settings.json.
  c.push_back({"clear_download_dir", args_of("{}"), download_dir});
  // The dialog's answer is handed over in `before`, so it is already waiting when the command
  // opens the dialog. The picked folder lies outside the small disk.
  c.push_back({"pick_download_dir", args_of("{}"), download_dir, [outside](Tool& t) {
                 t.request(Object{{"op", "engine"}, {"event", "dialog-answer"},
                                  {"paths", Value(json::Array{Value((outside / "picked").string())})}});
               }});

  // A visit is named by address and time together. The list spells the time "visited_at", while
  // the command takes it as "visitedAt".
  c.push_back({"remove_visit",
               [](Tool& t) {
                 const Value first = t.ok("get_history")[0];
                 return Value(Object{{"url", first["url"]}, {"visitedAt", first["visited_at"]}});
               },
               history_read});
  // The cut-off is the second row's own time, which is why make_profile insists on three rows of
  // history.
  c.push_back({"clear_history_since", [](Tool& t) { return Value(Object{{"since", t.ok("get_history")[1]["visited_at"]}}); },
               history_read});
  c.push_back({"clear_history", args_of("{}"), history_read});

  c.push_back({"add_bookmark", args_of(R"({"url":"https://new.example/","title":"New"})"), bookmarks_kept});
  c.push_back({"remove_bookmark", [](Tool& t) { return Value(Object{{"id", id_named(t, "get_bookmarks", "title", "A")}}); },
               bookmarks_kept});
  c.push_back({"rename_bookmark",
               [](Tool& t) { return Value(Object{{"id", id_named(t, "get_bookmarks", "title", "A")}, {"title", "A2"}}); },
               bookmarks_kept});
  c.push_back({"set_bookmark_url",
               [](Tool& t) {
                 return Value(Object{{"id", id_named(t, "get_bookmarks", "title", "A")}, {"url", "https://a2.example/"}});
               },
               bookmarks_kept});
  c.push_back({"move_bookmark",
               [](Tool& t) {
                 return Value(Object{{"id", id_named(t, "get_bookmarks", "title", "A")},
                                     {"folder", id_named(t, "get_bookmark_folders", "name", "F")}});
               },
               bookmarks_kept});
  // A was added before B, and index 0 has to be a new place for B, or the case would have no
  // change to show.
  c.push_back({"reorder_bookmark",
               [](Tool& t) { return Value(Object{{"id", id_named(t, "get_bookmarks", "title", "B")}, {"index", 0}}); },
               bookmarks_kept});
  c.push_back({"create_bookmark_folder", args_of(R"({"name":"H"})"), bookmarks_kept});
  c.push_back({"rename_bookmark_folder",
               [](Tool& t) {
                 return Value(Object{{"id", id_named(t, "get_bookmark_folders", "name", "F")}, {"name", "F2"}});
               },
               bookmarks_kept});
  c.push_back({"delete_bookmark_folder",
               [](Tool& t) { return Value(Object{{"id", id_named(t, "get_bookmark_folders", "name", "G")}}); },
               bookmarks_kept});
  c.push_back({"move_bookmark_folder",
               [](Tool& t) {
                 return Value(Object{{"id", id_named(t, "get_bookmark_folders", "name", "G")},
                                     {"parent", id_named(t, "get_bookmark_folders", "name", "F")}});
               },
               bookmarks_kept});
  // The file to import is kept off the small disk. There it survives lay_out, which empties that
  // disk before each case, and the full disk affects only the saving of what was imported.
  c.push_back({"import_bookmarks_from_file",
               [outside](Tool&) { return Value(Object{{"path", (outside / "import.html").string()}}); }, bookmarks_kept});
  c.push_back({"pick_bookmarks_file", args_of("{}"), bookmarks_kept, [outside](Tool& t) {
                 t.request(Object{{"op", "engine"}, {"event", "dialog-answer"},
                                  {"paths", Value(json::Array{Value((outside / "import.html").string())})}});
               }});

  // The id can be written out, unlike a tab's: downloads_read compares ids across the restart, so
  // they are part of what the profile keeps.
  c.push_back({"remove_download", args_of(R"({"id":1})"), downloads_read});
  c.push_back({"clear_downloads", args_of("{}"), downloads_read});

  // The profile starts with p.example's camera allowed and q.example's midi blocked. That gives
  // this block and the three resets below a stored decision to change.
  c.push_back({"set_site_permission", args_of(R"({"origin":"https://p.example","kind":"camera","state":"block"})"),
               permissions_kept});
  c.push_back({"reset_site_permission", args_of(R"({"origin":"https://p.example","kind":"camera"})"),
               permissions_kept});
  c.push_back({"reset_site_permissions", args_of(R"({"origin":"https://q.example"})"), permissions_kept});
  c.push_back({"reset_all_site_permissions", args_of("{}"), permissions_kept});
  // `args` runs after `before`, so the prompt raised there is already listed and its id can be
  // read from it.
  c.push_back({"answer_permission",
               [](Tool& t) {
                 return Value(Object{{"id", t.ok("permission_prompts")[0]["id"]}, {"answer", "allow"}});
               },
               permissions_kept, [](Tool& t) {
                 // A tab of its own, whose page is live to ask.
                 const Value tab = t.ok("create_tab", fixed(R"({"url":"https://r.example/"})"));
                 // Kind 2 is the camera. r.example has no stored decision, so the request waits as
                 // a prompt instead of being settled at once, and answering "allow" gives the
                 // store a new row to save.
                 t.engine(tab["id"].as_string() ? *tab["id"].as_string() : "", "permission-requested",
                          Object{{"kind", 2}, {"uri", "https://r.example/"}, {"userInitiated", true}});
               }});

  c.push_back({"set_update_auto_check", args_of(R"({"enabled":false})"), update_kept(data)});
  // The profile already skips 9.9.9, so 9.9.10 shows as a change here, and forget_skipped_update
  // below has a version to forget.
  c.push_back({"skip_update_version", args_of(R"({"version":"9.9.10"})"), update_kept(data)});
  c.push_back({"forget_skipped_update", args_of("{}"), update_kept(data)});
  c.push_back({"mark_whats_new_seen", args_of("{}"), update_kept(data)});

  // Cases added from here to the end of the table are marked as tab commands by the loop at the
  // bottom. A new Store case has to go above this line, or it would be held to the wrong rules.
  const std::size_t first_tab_command = c.size();
  c.push_back({"create_tab", args_of(R"({"url":"https://t3.example/"})"), tabs_kept});
  c.push_back({"close_tab", [](Tool& t) { return Value(Object{{"tabId", t.tab_at("https://t1.example/")}}); }, tabs_kept});
  c.push_back({"close_other_tabs", [](Tool& t) { return Value(Object{{"tabId", t.tab_at("https://t1.example/")}}); }, tabs_kept});
  c.push_back({"close_tabs_to_right", [](Tool& t) { return Value(Object{{"tabId", t.tab_at("https://t1.example/")}}); }, tabs_kept});
  c.push_back({"move_tab", [](Tool& t) { return Value(Object{{"tabId", t.tab_at("https://t1.example/")}, {"index", 0}}); }, tabs_kept});
  c.push_back({"duplicate_tab", [](Tool& t) { return Value(Object{{"tabId", t.tab_at("https://t1.example/")}}); }, tabs_kept});
  c.push_back({"set_tab_pinned", [](Tool& t) { return Value(Object{{"tabId", t.tab_at("https://t2.example/")}, {"pinned", true}}); },
               tabs_kept});
  c.push_back({"set_tab_muted", [](Tool& t) { return Value(Object{{"tabId", t.tab_at("https://t1.example/")}, {"muted", true}}); },
               tabs_kept});
  c.push_back({"set_tab_group",
               [](Tool& t) {
                 return Value(Object{{"tabId", t.tab_at("https://t1.example/")}, {"groupId", "g1"}, {"groupName", "Work"}, {"groupColor", "blue"}, {"remove", false}});
               },
               tabs_kept});
  // The tab to bring back is closed.example, which make_profile opened and closed.
  c.push_back({"reopen_tab", args_of("{}"), tabs_kept});
  c.push_back({"create_window", args_of("{}"), tabs_kept});
  c.push_back({"toggle_tab_group", [](Tool& t) { return Value(Object{{"tabId", t.tab_at("https://t1.example/")}}); },
               tabs_kept, [](Tool& t) {
                 // The group is made while the disk has room, so it belongs to the last saved
                 // session. The command itself then only flips "collapsed", and the restart must
                 // bring back the group as it was before the flip.
                 t.ok("set_tab_group", Value(Object{{"tabId", t.tab_at("https://t1.example/")}, {"groupName", "Work"},
                                                    {"remove", false}}));
               }});
  c.push_back({"move_tab_to_window",
               [](Tool& t) {
                 return Value(Object{{"tabId", t.tab_at("https://t1.example/")}, {"window", second_window(t)}, {"index", 0}});
               },
               tabs_kept, [](Tool& t) { open_second_window(t); }});
  c.push_back({"move_tab_to_new_window", [](Tool& t) { return Value(Object{{"tabId", t.tab_at("https://t1.example/")}}); },
               tabs_kept});
  // The command names no tab: the drag begun in the second window says which one is dropped. The
  // drop is sent from `main`, the default webview, so `main` receives the tab.
  c.push_back({"drop_tab_into_window", args_of(R"({"index":0})"), tabs_kept, [](Tool& t) {
                 const std::string tab = open_second_window(t);
                 t.ok("begin_tab_drag", Value(Object{{"tabId", tab}}), second_window(t));
               }});
  for (std::size_t i = first_tab_command; i < c.size(); ++i) c[i].tabs = true;
  return c;
}

// Every regular file below `dir` with its bytes.
std::map<sfs::path, std::string> files_below(const sfs::path& dir) {
  // The paths are kept relative to `dir` so that lay_out can write the same tree back.
  std::map<sfs::path, std::string> out;
  for (const auto& e : sfs::recursive_directory_iterator(dir)) {
    if (e.is_regular_file()) out[sfs::relative(e.path(), dir)] = fs::read_file(e.path()).value_or("");
  }
  return out;
}

void lay_out(const sfs::path& dir, const std::map<sfs::path, std::string>& files) {
  // Only the contents are removed, because `dir` itself is the mount point. Clearing first also
  // drops whatever the last case left behind, which writing the profile over it would not.
  for (const auto& e : sfs::directory_iterator(dir)) sfs::remove_all(e.path());
  for (const auto& [name, bytes] : files) {
    sfs::create_directories((dir / name).parent_path());
    ASSERT_TRUE(fs::write_file_bytes(dir / name, bytes)) << name;
  }
}

// The profile every case starts from, made by the application itself.
void make_profile(const HeadlessEnv& env, const sfs::path& data, const sfs::path& outside) {
  // Written before the tool starts, so that the settings are there from its first read. The path
  // goes through json::write to be quoted and escaped as a JSON string.
  ASSERT_TRUE(fs::write_file_bytes(data / "settings.json",
                                   R"({"bui_complete":true,"download_dir":)" +
                                       json::write(Value((outside / "downloads").string())) + "}"));
  // The tool lives until the end of this function and exits in its destructor. The profile is
  // therefore complete, with no process writing to it, when files_below copies it.
  Tool tool(env, data);
  ASSERT_TRUE(tool.started());
  tool.ok("create_tab", fixed(R"({"url":"https://t1.example/"})"));
  tool.ok("create_tab", fixed(R"({"url":"https://t2.example/"})"));
  tool.ok("create_tab", fixed(R"({"url":"https://closed.example/"})"));
  // The id is fetched once and used through the visits, because the tab's address changes on the
  // way. The last visit returns to t1.example, so that the cases can find this tab by that address
  // again.
  const std::string t1 = tool.tab_at("https://t1.example/");
  tool.visit(t1, "https://h1.example/", "H1");
  tool.visit(t1, "https://h2.example/", "H2");
  tool.visit(t1, "https://t1.example/", "T1");
  tool.ok("close_tab", Value(Object{{"tabId", tool.tab_at("https://closed.example/")}}));
  tool.ok("add_bookmark", fixed(R"({"url":"https://a.example/","title":"A"})"));
  tool.ok("add_bookmark", fixed(R"({"url":"https://b.example/","title":"B"})"));
  tool.ok("create_bookmark_folder", fixed(R"({"name":"F"})"));
  tool.ok("create_bookmark_folder", fixed(R"({"name":"G"})"));
  tool.ok("set_site_permission", fixed(R"({"origin":"https://p.example","kind":"camera","state":"allow"})"));
  tool.ok("set_site_permission", fixed(R"({"origin":"https://q.example","kind":"midi","state":"block"})"));
  tool.ok("skip_update_version", fixed(R"({"version":"9.9.9"})"));
  // The id from the request ties the three events to one download. It runs to its finish, so the
  // profile holds a completed entry and no transfer in progress.
  const auto key = tool.engine(t1, "download-requested",
                               Object{{"url", "https://d.example/f.bin"}, {"destination", "/x/f.bin"}})["id"];
  tool.engine(t1, "download-starting", Object{{"url", "https://d.example/f.bin"}, {"id", key}});
  tool.engine(t1, "download-finished", Object{{"url", "https://d.example/f.bin"}, {"id", key}, {"success", true}});
  // These two counts guard the cases that depend on them: one download to remove, and enough
  // history for the rows the cases pick by index.
  ASSERT_EQ(tool.ok("get_downloads").as_array()->size(), 1u);
  ASSERT_EQ(tool.ok("get_history").as_array()->size(), 3u);
}

// The "session-unsaved" events since the last look.
int unsaved_notices(Tool& tool) {
  int n = 0;
  for (const auto& e : tool.all_events()) n += e["event"] == Value("session-unsaved");
  return n;
}

// Each case runs in both modes from the same profile bytes. It compares three readings: `before`
// the command, `live` just after it on the failing disk, and `restarted` from a new process once
// the disk works again.
TEST(FullDisk, StoreCommandsAnswerAnErrorOrKeepTheirChangeAndTabCommandsActAndTheLastSavedSessionComesBack) {
  fs::testing::SmallDisk disk(2 * 1024 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
  HeadlessEnv env;
  const sfs::path outside = env.root.path() / "outside";
  sfs::create_directories(outside / "downloads");
  ASSERT_TRUE(fs::write_file_bytes(outside / "import.html",
                                   "<!DOCTYPE NETSCAPE-Bookmark-file-1><DL><p>"
                                   "<DT><A HREF=\"https://imported.example/\">Imported</A></DL>"));
  make_profile(env, disk.path(), outside);
  // The profile is built once and kept in memory, and each case gets these same bytes back, so no
  // case sees what an earlier one did.
  const auto profile = files_below(disk.path());

  struct Row {
    std::string cmd;
    std::string mode;
    std::string answer;
    std::string after_restart;
  };
  std::vector<Row> rows;
  // The table is printed however the run ends.
  struct Table {
    std::vector<Row>& rows;
    ~Table() {
      std::printf("[ full disk ] %-28s %-10s %-10s %s\n", "command", "disk", "restart", "answer");
      for (const Row& r : rows) {
        std::printf("[ full disk ] %-28s %-10s %-10s %s\n", r.cmd.c_str(), r.mode.c_str(), r.after_restart.c_str(),
                    r.answer.c_str());
      }
    }
  } table{rows};
  // Declared after `rows`, the table is destroyed first, so its destructor still finds the rows,
  // also when an ASSERT leaves the test early.
  for (const char* mode : {"full", "read-only"}) {
    for (const DiskCase& c : disk_cases(disk.path(), outside)) {
      SCOPED_TRACE(std::string(c.cmd) + " on a " + mode + " disk");
      lay_out(disk.path(), profile);
      const bool full = std::string(mode) == "full";
      // These outlive the first tool, because they are compared with what the second one shows
      // after the restart.
      Value before, live, answer;
      int notices = 0;
      {
        Tool tool(env, disk.path());
        ASSERT_TRUE(tool.started());
        if (c.before) c.before(tool);
        // The reading is taken after `before` has run, so a group or a second window made there
        // counts as the starting state and not as the command's doing.
        before = c.read(tool);
        const Value args = c.args(tool);
        if (full) {
          fs::testing::fill_disk(disk);
        } else {
          ASSERT_TRUE(disk.set_read_only(true)) << std::strerror(errno);
        }
        // Discards the events from the start and the preparation, so that the later count begins
        // with the command under test.
        unsaved_notices(tool);
        answer = tool.call(c.cmd, args);
        // Read while the disk is still failing, so this is the state the running program shows,
        // whether or not it reached the disk.
        live = c.read(tool);
        // A second change in the same streak tells nothing new.
        if (c.tabs) tool.ok("create_tab", fixed(R"({"url":"https://t4.example/"})"));
        // Counted before the exit, while the tool can still be asked for its events. A tab case
        // has by now made two changes that could not be saved, and both together must give one
        // notice.
        notices = unsaved_notices(tool);
        // The tool exits before the disk is freed. In the other order the save at exit could
        // succeed, and a change the disk had refused would come back after the restart.
        tool.exit();
        if (full) {
          fs::testing::free_disk(disk);
        } else {
          ASSERT_TRUE(disk.set_read_only(false)) << std::strerror(errno);
        }
      }
      Tool again(env, disk.path());
      ASSERT_TRUE(again.started());
      const Value restarted = c.read(again);
      // The presence of the key decides, not its value: a command with nothing to return answers
      // {"ok":null}, and that is a success.
      const bool ok = answer.find("ok") != nullptr;
      // "unchanged" is tried first, so a command that changed nothing at all is listed that way
      // even though `restarted` equals `live` too. "other" means that the restart shows neither
      // state.
      rows.push_back({c.cmd, mode, ok ? "ok" : "error " + json::write(answer["err"]),
                      restarted == before ? "unchanged" : restarted == live ? "kept" : "other"});
      // Tab commands follow the opposite rule to the Store's: they must answer ok and act, yet the
      // restart must show the state from before, as the session could not be saved.
      if (c.tabs) {
        EXPECT_TRUE(ok) << json::write(answer);
        EXPECT_NE(live, before) << "the command changed nothing: " << json::write(answer);
        EXPECT_EQ(notices, 1);
        EXPECT_EQ(restarted, before) << "not the last saved session:\n  before " << json::write(before)
                                     << "\n  restarted " << json::write(restarted);
      } else if (ok) {
        EXPECT_NE(live, before) << "the command changed nothing: " << json::write(answer);
        EXPECT_EQ(restarted, live) << "answered ok, lost after a restart:\n  before " << json::write(before)
                                   << "\n  live " << json::write(live) << "\n  restarted " << json::write(restarted);
      } else {
        EXPECT_TRUE(answer.find("err")) << json::write(answer);
        // An error has to mean that nothing happened, in memory as well as on disk. Checking only
        // the restart would miss a change that shows until the program is closed.
        EXPECT_EQ(live, before) << "answered " << json::write(answer) << " but changed:\n  before "
                                << json::write(before) << "\n  live " << json::write(live);
        EXPECT_EQ(restarted, before) << json::write(restarted);
      }
    }
  }
}

// The addresses session.json and closed.json hold.
std::multiset<std::string> addresses_on_disk(const sfs::path& data) {
  // A multiset, because an address may be in both files at once, and the test has to tell one
  // entry from two.
  std::multiset<std::string> out;
  // A missing session.json reads as {} and an unparsable one as null. Neither has "windows", so
  // both fail the check below.
  const Value session = json::parse(fs::read_file(data / "session.json").value_or("{}")).value_or(Value());
  EXPECT_TRUE(session.find("windows")) << "session.json is not whole";
  if (session.find("windows")) {
    for (const auto& w : *session["windows"].as_array()) {
      for (const auto& t : *w["tabs"].as_array()) out.insert(*t["url"].as_string());
    }
  }
  // A missing closed.json is accepted as an empty list, unlike a missing session.json. One that is
  // there but cannot be parsed still fails.
  const Value closed = json::parse(fs::read_file(data / "closed.json").value_or(R"({"items":[]})")).value_or(Value());
  EXPECT_TRUE(closed.find("items")) << "closed.json is not whole";
  if (closed.find("items")) {
    for (const auto& t : *closed["items"].as_array()) out.insert(*t["url"].as_string());
  }
  return out;
}

// A disk with room for a small closed.json but not for session.json: a tab
// reopened, closed or taken along by its window is in one of the two files
// after any write, and after an exit or a kill.
TEST(FullDisk, ATabIsInSessionOrClosedWhenOnlyClosedJsonFits) {
  fs::testing::SmallDisk disk(1024 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
  HeadlessEnv env;
  std::vector<std::string> urls;
  // Thirty long addresses make session.json far larger than closed.json, which holds just the
  // closed tabs. The test needs that difference, since only the smaller file may fit in the room
  // left.
  for (int i = 0; i < 30; ++i) urls.push_back("https://tab-" + std::to_string(i) + ".example/a/long/enough/path");
  const std::vector<std::string> others = {"https://w0.example/", "https://w1.example/"};
  int trials = 0;
  // The same steps end in two ways: an exit gives the program a last chance to write, while a kill
  // leaves the files as the previous step left them.
  for (const bool kill : {false, true}) {
    SCOPED_TRACE(kill ? "killed" : "exited");
    for (const auto& e : sfs::directory_iterator(disk.path())) sfs::remove_all(e.path());
    ASSERT_TRUE(fs::write_file_bytes(disk / "settings.json", R"({"bui_complete":true})"));
    {
      Tool tool(env, disk.path());
      ASSERT_TRUE(tool.started());
      for (const auto& url : urls) tool.ok("create_tab", Value(Object{{"url", url}}));
      const std::string other = *tool.ok("create_window").as_string();
      for (const auto& url : others) tool.ok("create_tab", Value(Object{{"url", url}}), other);
      // Closed in this order, urls[1] is the most recent and must be the first to reopen below,
      // with urls[0] after it.
      tool.ok("close_tab", Value(Object{{"tabId", tool.tab_at(urls[0])}}));
      tool.ok("close_tab", Value(Object{{"tabId", tool.tab_at(urls[1])}}));
      tool.exit();
    }
    const std::multiset<std::string> before = addresses_on_disk(disk.path());
    // Exactly one entry each at the start: the two closed tabs are in closed.json and the others
    // in session.json. This shows that the files were complete before the disk filled up.
    for (const auto& url : urls) ASSERT_EQ(before.count(url), 1u) << url;

    // Started before the disk is filled, so that the restore itself still has room to write.
    Tool tool(env, disk.path());
    ASSERT_TRUE(tool.started());
    fs::testing::fill_disk(disk);
    // Cutting 4096 bytes off the filler gives back all the room there is: a closed.json with a few
    // entries fits in it, a session.json with some thirty tabs does not.
    sfs::resize_file(disk / "filler", sfs::file_size(disk / "filler") - 4096);
    // At least one entry is required, not exactly one. When session.json cannot be rewritten it
    // may still list a tab that closed.json now holds too. A reopened tab must likewise stay in
    // closed.json until session.json has it, or it would be in neither.
    const auto kept = [&](const char* step) {
      const auto now = addresses_on_disk(disk.path());
      for (const auto& url : urls) EXPECT_GE(now.count(url), 1u) << url << " is in neither file after " << step;
      for (const auto& url : others) EXPECT_GE(now.count(url), 1u) << url << " is in neither file after " << step;
    };
    EXPECT_EQ(tool.ok("reopen_tab")["url"], Value(urls[1]));
    kept("a reopen");
    tool.ok("close_tab", Value(Object{{"tabId", tool.tab_at(urls[2])}}));
    kept("a close");
    // urls[2] was closed last and comes back first. urls[1] is open again already, so urls[0]
    // follows, and a third reopen finds the list empty and answers null.
    EXPECT_EQ(tool.ok("reopen_tab")["url"], Value(urls[2]));
    EXPECT_EQ(tool.ok("reopen_tab")["url"], Value(urls[0]));
    EXPECT_EQ(tool.ok("reopen_tab"), Value());
    kept("an empty reopen");
    // The second window goes without any tab command, taking w0 and w1 with it. Their addresses
    // have to be on disk all the same.
    tool.destroy_window(second_window(tool));
    kept("a window's close");
    tool.ok("close_tab", Value(Object{{"tabId", tool.tab_at(urls[3])}}));
    kept("a close after the window's");
    if (kill) {
      tool.kill();
    } else {
      tool.exit();
    }
    // Checked while the disk is still full, so that the freed space cannot help a late write.
    kept(kill ? "a kill" : "the exit");
    ++trials;
    fs::testing::free_disk(disk);
  }
  std::printf("[ full disk ] %d runs with room for closed.json alone: no tab in neither file\n", trials);
}

}  // namespace
}  // namespace parvello
