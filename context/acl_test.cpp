#include "context/acl.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "context/command_table.h"

namespace parvello {
namespace {

// name, subsystem, S(ync)/A(sync), G(uarded) or -, ui/no, key:type list.
// Types: t text, b boolean, u u64, i index, u32, n number, t? optional text,
// u? optional u64, a|b|c one of those texts.
const char* const kExpected[] = {
    "bui_complete 1 S - ui -",
    "complete_bui 1 S - ui -",
    "previous_run 1 S - ui -",
    "add_bookmark 3 S - ui url:t,title:t,folder:u?",
    "clear_download_dir 3 S - ui -",
    "clear_downloads 3 S - ui -",
    "clear_history 3 S - ui -",
    "clear_history_since 3 S - ui since:u",
    "control_download 3 A - ui id:u,action:pause|resume|cancel",
    "create_bookmark_folder 3 S - ui name:t,parent:u?",
    "delete_bookmark_folder 3 S - ui id:u",
    "export_bookmarks_to_file 3 S - no path:t",
    "find_browser_bookmarks 3 S - ui -",
    "get_bookmark_folders 3 S - ui -",
    "get_bookmarks 3 S - ui -",
    "get_browser_settings 3 S - ui -",
    "get_download_dir 3 S - ui -",
    "get_downloads 3 S - ui -",
    "get_history 3 S - ui -",
    "import_bookmarks_from_file 3 S - no path:t",
    "import_found_bookmarks 3 S - ui path:t",
    "move_bookmark 3 S - ui id:u,folder:u?",
    "move_bookmark_folder 3 S - ui id:u,parent:u?",
    "open_download 3 S - ui id:u",
    "pick_bookmarks_export_path 3 A - ui -",
    "pick_bookmarks_file 3 A - ui -",
    "pick_download_dir 3 A - ui -",
    "recent_pages 3 S - ui limit:i",
    "remove_bookmark 3 S - ui id:u",
    "remove_download 3 S - ui id:u",
    "remove_visit 3 S - ui url:t,visitedAt:u",
    "rename_bookmark 3 S - ui id:u,title:t",
    "rename_bookmark_folder 3 S - ui id:u,name:t",
    "reorder_bookmark 3 S - ui id:u,index:i",
    "reveal_download 3 S - ui id:u",
    "set_autofill 3 S - ui enabled:b",
    "set_bookmark_url 3 S - ui id:u,url:t",
    "set_booster 3 S - ui enabled:b",
    "set_chrome_behaviour 3 S - ui behaviour:t",
    "set_default_zoom 3 S - ui zoom:n",
    "set_energy_saver 3 S - ui enabled:b",
    "set_homepage 3 S - ui homepage:t?",
    "set_memory_saver 3 S - ui enabled:b",
    "set_new_tab_recents 3 S - ui show:b",
    "set_password_save_offers 3 S - ui enabled:b",
    "set_search_engine 3 S - ui engine:t",
    "set_show_bookmarks_bar 3 S - ui show:b",
    "set_startup 3 S - ui startup:t",
    "set_velmoray 3 S - ui enabled:b",
    "activate_tab 4 A - ui tabId:t",
    "begin_tab_drag 4 S - ui tabId:t",
    "browser_ui_ready 4 A - ui -",
    "close_other_tabs 4 A - no tabId:t",
    "close_tab 4 A - ui tabId:t",
    "close_tabs_to_right 4 A - no tabId:t",
    "create_private_window 4 A - ui -",
    "create_tab 4 A - ui url:t?,predecessorVisitId:u?",
    "create_window 4 A - ui -",
    "drop_tab_into_window 4 A - ui index:i",
    "duplicate_tab 4 A - no tabId:t",
    "end_tab_drag 4 S - ui -",
    "focus_tab 4 A - ui tabId:t",
    "get_closed_tabs 4 S - ui -",
    "get_open_tabs 4 S - ui -",
    "get_tabs 4 S - ui -",
    "move_tab 4 A - ui tabId:t,index:i",
    "move_tab_to_new_window 4 A - no tabId:t",
    "move_tab_to_window 4 A - no tabId:t,window:t,index:i",
    "pending_tab_drag 4 S - ui -",
    "reopen_tab 4 A - ui -",
    "set_chrome_height 4 S - ui height:n",
    "set_find_height 4 S - ui height:n",
    "set_panel_width 4 S - ui width:n",
    "set_tab_group 4 A - no tabId:t,groupId:t?,groupName:t?,groupColor:t?,remove:b",
    "set_tab_muted 4 A - ui tabId:t,muted:b",
    "set_tab_pinned 4 A - no tabId:t,pinned:b",
    "show_tab_menu 4 A - ui tabId:t",
    "toggle_fullscreen 4 S - ui -",
    "toggle_split_view 4 S - ui tabId:t?",
    "toggle_tab_group 4 A - no tabId:t",
    "window_info 4 S - ui -",
    "find_close 5 A - ui -",
    "find_next 5 A - ui -",
    "find_open 5 A - ui query:t?",
    "find_previous 5 A - ui -",
    "find_refresh 5 A - no -",
    "find_search 5 A - ui query:t,caseSensitive:b",
    "find_status 5 A - ui -",
    "get_zoom 5 S - ui -",
    "go_back 5 A - ui tabId:t",
    "go_forward 5 A - ui tabId:t",
    "go_home 5 A - ui tabId:t",
    "navigate_tab 5 A - ui tabId:t,url:t",
    "print_tab 5 A - ui tabId:t",
    "reload_tab 5 A - ui tabId:t",
    "save_page 5 A - ui -",
    "stop_tab 5 A - ui tabId:t",
    "toggle_devtools 5 A - ui tabId:t",
    "view_source 5 A - ui -",
    "view_source_for 5 S - ui tabId:t",
    "zoom_window 5 A - ui direction:in|out|reset",
    "answer_permission 6 A - ui id:u,answer:t",
    "permission_prompts 6 S - ui -",
    "permission_sites 6 S - ui -",
    "reset_all_site_permissions 6 S - ui -",
    "reset_site_permission 6 A - no origin:t,kind:t",
    "reset_site_permissions 6 A - ui origin:t",
    "set_site_permission 6 A - ui origin:t,kind:t,state:t",
    "site_permissions 6 S - ui origin:t",
    "tab_site_permissions 6 S - ui tabId:t",
    "velmoray_activity 7 S G ui tabId:t",
    "account_status 8 A G ui -",
    "begin_login 8 A - ui -",
    "cancel_login 8 A - ui -",
    "open_corvanta_id_home 8 A G ui -",
    "sign_out 8 A G ui -",
    "vault_add_item 9 A G ui title:t,username:t,password:t,url:t",
    "vault_begin_enrollment 9 A G ui -",
    "vault_default_auto_lock 9 S G no -",
    "vault_lock 9 S G ui -",
    "vault_matches 9 S G no host:t",
    "vault_open_home 9 A G ui -",
    "vault_poll_enrollment 9 A G ui -",
    "vault_restart_enrollment 9 A G ui -",
    "vault_reveal 9 S G ui itemId:t,field:t",
    "vault_search 9 S G ui query:t",
    "vault_set_auto_lock 9 S G ui minutes:u32",
    "vault_snapshot 9 A G ui -",
    "vault_sync 9 A G ui -",
    "vault_touch 9 S G ui -",
    "vault_unlock 9 A G ui -",
    "check_for_updates 10 A - ui -",
    "forget_skipped_update 10 S - ui -",
    "get_update_state 10 S - ui -",
    "install_update 10 A - ui -",
    "mark_whats_new_seen 10 S - ui -",
    "set_update_auto_check 10 S - ui enabled:b",
    "skip_update_version 10 S - ui version:t",
    "whats_new_release 10 S - ui -",
    "whats_new_state 10 S - ui -",
};

std::string type_code(const CommandArg& arg) {
  switch (arg.type) {
    case ArgType::Text: return "t";
    case ArgType::Boolean: return "b";
    case ArgType::U64: return "u";
    case ArgType::Index: return "i";
    case ArgType::U32: return "u32";
    case ArgType::Number: return "n";
    case ArgType::OptionalText: return "t?";
    case ArgType::OptionalU64: return "u?";
    case ArgType::OneOf: {
      std::string s;
      for (auto c : arg.choices) s += (s.empty() ? "" : "|") + std::string(c);
      return s;
    }
  }
  return "?";
}

std::string describe(const CommandSpec& spec) {
  std::string keys;
  for (const auto& a : spec.args) keys += (keys.empty() ? "" : ",") + std::string(a.key) + ":" + type_code(a);
  std::ostringstream out;
  out << spec.name << ' ' << spec.subsystem << ' ' << (spec.mode == CommandMode::Sync ? 'S' : 'A') << ' '
      << (spec.guarded ? 'G' : '-') << ' ' << (spec.called_by_interface ? "ui" : "no") << ' '
      << (keys.empty() ? "-" : keys);
  return out.str();
}

TEST(CommandTable, EveryEntryMatchesItsModeGuardAndKeys) {
  ASSERT_EQ(command_table().size(), std::size(kExpected));
  for (std::size_t i = 0; i < std::size(kExpected); ++i) {
    EXPECT_EQ(describe(command_table()[i]), kExpected[i]);
  }
}

TEST(CommandTable, TotalsAndNameShapes) {
  std::map<int, std::pair<int, int>> by_subsystem;  // sync, async
  int guarded = 0, not_ui = 0;
  std::set<std::string_view> names;
  for (const auto& spec : command_table()) {
    auto& counts = by_subsystem[spec.subsystem];
    (spec.mode == CommandMode::Sync ? counts.first : counts.second)++;
    guarded += spec.guarded;
    not_ui += !spec.called_by_interface;
    EXPECT_GE(spec.name.size(), 7u);
    EXPECT_LE(spec.name.size(), 26u);
    EXPECT_NE(spec.name.size(), 25u);
    EXPECT_TRUE(names.insert(spec.name).second) << spec.name;
  }
  std::map<int, std::pair<int, int>> expected{{1, {3, 0}},  {3, {42, 4}}, {4, {12, 20}}, {5, {2, 18}},
                                              {6, {5, 4}},  {7, {1, 0}},  {8, {0, 5}},   {9, {7, 8}},
                                              {10, {7, 2}}};
  EXPECT_EQ(by_subsystem, expected);
  EXPECT_EQ(guarded, 19);
  EXPECT_EQ(not_ui, 14);
}

TEST(CommandTable, FindMatchesWholeNamesOnly) {
  ASSERT_NE(find_command("get_tabs"), nullptr);
  EXPECT_EQ(find_command("get_tabs")->name, "get_tabs");
  for (const char* near : {"Get_tabs", "get_tabs ", "get-tabs", "get_tab", "", "GET_TABS"}) {
    EXPECT_EQ(find_command(near), nullptr) << near;
  }
  for (const auto& spec : command_table()) EXPECT_EQ(find_command(spec.name), &spec);
}

TEST(AccessList, AdmitsEveryListedKeyAndNothingElse) {
  auto list = build_access_list();
  EXPECT_EQ(list.size(), 236u);
  const std::string origin = "parvello-app://localhost";
  for (const auto& spec : command_table()) {
    EXPECT_TRUE(list.admits(spec.name, "main", "main", origin, true)) << spec.name;
  }
  for (auto key : acl_framework_commands()) EXPECT_TRUE(list.admits(key, "window-3", "window-3", origin, true)) << key;
  for (const char* refused : {"plugin:window|set_title", "plugin:opener|open_url", "plugin:dialog|message",
                              "plugin:dialog|confirm", "plugin:clipboard-manager|read_text",
                              "plugin:deep-link|get_current", "plugin:window-state|save_window_state",
                              "no_such_command", "Get_tabs"}) {
    EXPECT_FALSE(list.admits(refused, "main", "main", origin, true)) << refused;
  }
  EXPECT_TRUE(list.admits("plugin:window|title", "main", "main", origin, true));
}

TEST(AccessList, CallersAreMatchedOnTheirOwnLabelAndOrigin) {
  auto list = build_access_list();
  const std::string app = "parvello-app://localhost";
  struct Case {
    const char* webview;
    const char* window;
    std::string origin;
    bool from_app;
    bool admitted;
  } cases[] = {
      {"main", "main", app, true, true},
      {"setup", "setup", app, true, true},
      {"window-12", "window-12", app, true, true},
      {"window-", "window-", app, true, true},
      {"tab-4", "main", app, true, false},  // a content webview inside main
      {"Window-3", "Window-3", app, true, false},
      {"Main", "Main", app, true, false},
      {"mainx", "main", app, true, false},
      {"main", "main", "https://example.com", false, false},  // a foreign page in the chrome
  };
  for (const auto& c : cases) {
    EXPECT_EQ(list.admits("get_tabs", c.webview, c.window, c.origin, c.from_app), c.admitted)
        << c.webview << " " << c.origin;
    EXPECT_EQ(list.admits("vault_unlock", c.webview, c.window, c.origin, c.from_app), c.admitted) << c.webview;
  }
}

}  // namespace
}  // namespace parvello
