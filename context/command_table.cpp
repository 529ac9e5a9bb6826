/*
 * Holds the fixed table of program commands and finds a row by its name. The argument lists come
 * first as constant arrays, in the order of the commands that use them, and the rows of kCommands
 * refer to them. command_table() hands out the whole table for callers that walk it, while
 * find_command() goes through a hash index made on its first call. Everything lives in static
 * storage and is never changed, so the spans and row pointers given out stay valid for the whole
 * run.
 */
#include "context/command_table.h"

#include <unordered_map>

namespace parvello {

namespace {

// The accepted words of a OneOf argument. They are arrays of their own, declared ahead of the
// argument lists, because a constant argument can refer only to choices with static storage that
// are already defined.
constexpr std::string_view kControlDownloadActionChoices[] = {"pause", "resume", "cancel"};
// Used by zoom_window, whose direction must be one of these exact lower-case words.
constexpr std::string_view kZoomWindowDirectionChoices[] = {"in", "out", "reset"};

// Each entry gives the key, the type and, for OneOf, the choices. The key is what the caller
// writes in its argument object, so renaming one here breaks the pages that send it. Here url and
// title are required, and folder may be left out.
constexpr CommandArg kAddBookmarkArgs[] = {{"url", ArgType::Text}, {"title", ArgType::Text}, {"folder", ArgType::OptionalU64}};
constexpr CommandArg kClearHistorySinceArgs[] = {{"since", ArgType::U64}};
// The one list besides kZoomWindowArgs with a third member. A OneOf entry without choices, or
// choices on another type, fails the command table's test.
constexpr CommandArg kControlDownloadArgs[] = {{"id", ArgType::U64}, {"action", ArgType::OneOf, kControlDownloadActionChoices}};
// The containing folder goes by the key parent in the folder commands, but by folder in
// add_bookmark and move_bookmark. The two keys are not interchangeable.
constexpr CommandArg kCreateBookmarkFolderArgs[] = {{"name", ArgType::Text}, {"parent", ArgType::OptionalU64}};
constexpr CommandArg kDeleteBookmarkFolderArgs[] = {{"id", ArgType::U64}};
constexpr CommandArg kExportBookmarksToFileArgs[] = {{"path", ArgType::Text}};
constexpr CommandArg kImportBookmarksFromFileArgs[] = {{"path", ArgType::Text}};
// Has the same shape as the list above but belongs to import_found_bookmarks. Each command has its
// own list, so one can gain an argument without changing the other.
constexpr CommandArg kImportFoundBookmarksArgs[] = {{"path", ArgType::Text}};
constexpr CommandArg kMoveBookmarkArgs[] = {{"id", ArgType::U64}, {"folder", ArgType::OptionalU64}};
constexpr CommandArg kMoveBookmarkFolderArgs[] = {{"id", ArgType::U64}, {"parent", ArgType::OptionalU64}};
constexpr CommandArg kOpenDownloadArgs[] = {{"id", ArgType::U64}};
// Index is the type for positions and counts in this table, while U64 serves for numeric ids and
// times. A new argument should follow the same split.
constexpr CommandArg kRecentPagesArgs[] = {{"limit", ArgType::Index}};
constexpr CommandArg kRemoveBookmarkArgs[] = {{"id", ArgType::U64}};
constexpr CommandArg kRemoveDownloadArgs[] = {{"id", ArgType::U64}};
// Keys are camelCase although command names are snake_case: visitedAt, not visited_at. The table's
// test rejects an underscore in a key.
constexpr CommandArg kRemoveVisitArgs[] = {{"url", ArgType::Text}, {"visitedAt", ArgType::U64}};
constexpr CommandArg kRenameBookmarkArgs[] = {{"id", ArgType::U64}, {"title", ArgType::Text}};
constexpr CommandArg kRenameBookmarkFolderArgs[] = {{"id", ArgType::U64}, {"name", ArgType::Text}};
// Takes a position, whereas move_bookmark takes a folder: the two commands share the id key and
// differ in the second.
constexpr CommandArg kReorderBookmarkArgs[] = {{"id", ArgType::U64}, {"index", ArgType::Index}};
constexpr CommandArg kRevealDownloadArgs[] = {{"id", ArgType::U64}};
constexpr CommandArg kSetAutofillArgs[] = {{"enabled", ArgType::Boolean}};
constexpr CommandArg kSetBookmarkUrlArgs[] = {{"id", ArgType::U64}, {"url", ArgType::Text}};
constexpr CommandArg kSetBoosterArgs[] = {{"enabled", ArgType::Boolean}};
// Typed as plain Text, not OneOf, so the table accepts whatever word is sent. Limits on the value
// have to be applied where the command is carried out. The same holds for engine and startup
// below.
constexpr CommandArg kSetChromeBehaviourArgs[] = {{"behaviour", ArgType::Text}};
constexpr CommandArg kSetDefaultZoomArgs[] = {{"zoom", ArgType::Number}};
constexpr CommandArg kSetEnergySaverArgs[] = {{"enabled", ArgType::Boolean}};
// Optional, unlike the engine and startup texts, so a call without a homepage still fits the
// table.
constexpr CommandArg kSetHomepageArgs[] = {{"homepage", ArgType::OptionalText}};
constexpr CommandArg kSetMemorySaverArgs[] = {{"enabled", ArgType::Boolean}};
// The switch is called show here and in set_show_bookmarks_bar, but enabled in the other on/off
// settings such as set_autofill. Copying a neighbouring list can therefore bring in the wrong key.
constexpr CommandArg kSetNewTabRecentsArgs[] = {{"show", ArgType::Boolean}};
constexpr CommandArg kSetPasswordSaveOffersArgs[] = {{"enabled", ArgType::Boolean}};
constexpr CommandArg kSetSearchEngineArgs[] = {{"engine", ArgType::Text}};
constexpr CommandArg kSetShowBookmarksBarArgs[] = {{"show", ArgType::Boolean}};
constexpr CommandArg kSetStartupArgs[] = {{"startup", ArgType::Text}};
constexpr CommandArg kSetVelmorayArgs[] = {{"enabled", ArgType::Boolean}};
// Tabs are identified by text, while bookmarks and downloads use U64 ids. The key is tabId
// throughout the tab commands, never a bare id.
constexpr CommandArg kActivateTabArgs[] = {{"tabId", ArgType::Text}};
constexpr CommandArg kBeginTabDragArgs[] = {{"tabId", ArgType::Text}};
constexpr CommandArg kCloseOtherTabsArgs[] = {{"tabId", ArgType::Text}};
constexpr CommandArg kCloseTabArgs[] = {{"tabId", ArgType::Text}};
constexpr CommandArg kCloseTabsToRightArgs[] = {{"tabId", ArgType::Text}};
// Both arguments are optional, so an empty call fits as well as one that gives just a url. The
// predecessor is a visit id and so a U64, not a tab id.
constexpr CommandArg kCreateTabArgs[] = {{"url", ArgType::OptionalText}, {"predecessorVisitId", ArgType::OptionalU64}};
// Carries a position but no tab. The tab's id is an argument of begin_tab_drag instead, while
// move_tab_to_window below names tab, window and position in a single call.
constexpr CommandArg kDropTabIntoWindowArgs[] = {{"index", ArgType::Index}};
constexpr CommandArg kDuplicateTabArgs[] = {{"tabId", ArgType::Text}};
constexpr CommandArg kFocusTabArgs[] = {{"tabId", ArgType::Text}};
constexpr CommandArg kMoveTabArgs[] = {{"tabId", ArgType::Text}, {"index", ArgType::Index}};
constexpr CommandArg kMoveTabToNewWindowArgs[] = {{"tabId", ArgType::Text}};
constexpr CommandArg kMoveTabToWindowArgs[] = {{"tabId", ArgType::Text}, {"window", ArgType::Text}, {"index", ArgType::Index}};
// The heights and the width are Number, like the zoom setting, and not one of the integer types
// used for ids and positions.
constexpr CommandArg kSetChromeHeightArgs[] = {{"height", ArgType::Number}};
constexpr CommandArg kSetFindHeightArgs[] = {{"height", ArgType::Number}};
constexpr CommandArg kSetPanelWidthArgs[] = {{"width", ArgType::Number}};
// The longest list in the table. The three group texts are optional, but remove is not: a caller
// that sets a group must still send the boolean along with tabId.
constexpr CommandArg kSetTabGroupArgs[] = {{"tabId", ArgType::Text}, {"groupId", ArgType::OptionalText}, {"groupName", ArgType::OptionalText}, {"groupColor", ArgType::OptionalText}, {"remove", ArgType::Boolean}};
// Muting and pinning send the wanted state with the tab, unlike toggle_tab_group, which gets the
// tab's id alone.
constexpr CommandArg kSetTabMutedArgs[] = {{"tabId", ArgType::Text}, {"muted", ArgType::Boolean}};
constexpr CommandArg kSetTabPinnedArgs[] = {{"tabId", ArgType::Text}, {"pinned", ArgType::Boolean}};
constexpr CommandArg kShowTabMenuArgs[] = {{"tabId", ArgType::Text}};
// The one tabId in the table that may be left out; the other commands with this key require it.
constexpr CommandArg kToggleSplitViewArgs[] = {{"tabId", ArgType::OptionalText}};
constexpr CommandArg kToggleTabGroupArgs[] = {{"tabId", ArgType::Text}};
// The query is optional when the find bar opens but required in find_search, which also needs
// caseSensitive on every call.
constexpr CommandArg kFindOpenArgs[] = {{"query", ArgType::OptionalText}};
constexpr CommandArg kFindSearchArgs[] = {{"query", ArgType::Text}, {"caseSensitive", ArgType::Boolean}};
constexpr CommandArg kGoBackArgs[] = {{"tabId", ArgType::Text}};
constexpr CommandArg kGoForwardArgs[] = {{"tabId", ArgType::Text}};
constexpr CommandArg kGoHomeArgs[] = {{"tabId", ArgType::Text}};
constexpr CommandArg kNavigateTabArgs[] = {{"tabId", ArgType::Text}, {"url", ArgType::Text}};
constexpr CommandArg kPrintTabArgs[] = {{"tabId", ArgType::Text}};
constexpr CommandArg kReloadTabArgs[] = {{"tabId", ArgType::Text}};
constexpr CommandArg kStopTabArgs[] = {{"tabId", ArgType::Text}};
constexpr CommandArg kToggleDevtoolsArgs[] = {{"tabId", ArgType::Text}};
// For view_source_for, which names its tab. The similarly named view_source has no arguments, so
// the two rows must not be given each other's list.
constexpr CommandArg kViewSourceForArgs[] = {{"tabId", ArgType::Text}};
constexpr CommandArg kZoomWindowArgs[] = {{"direction", ArgType::OneOf, kZoomWindowDirectionChoices}};
// The id is a U64, as for bookmarks, and the answer is free text as far as this table goes: it
// lists no choices for it.
constexpr CommandArg kAnswerPermissionArgs[] = {{"id", ArgType::U64}, {"answer", ArgType::Text}};
// For the singular command, which needs an origin and a kind. The plural reset_site_permissions
// takes the origin alone, and reset_all_site_permissions takes nothing, so one letter in the name
// decides how much is named.
constexpr CommandArg kResetSitePermissionArgs[] = {{"origin", ArgType::Text}, {"kind", ArgType::Text}};
constexpr CommandArg kResetSitePermissionsArgs[] = {{"origin", ArgType::Text}};
// Extends the reset list's pair of origin and kind with a state. Both kind and state are plain
// Text, so this table does not restrict their words.
constexpr CommandArg kSetSitePermissionArgs[] = {{"origin", ArgType::Text}, {"kind", ArgType::Text}, {"state", ArgType::Text}};
constexpr CommandArg kSitePermissionsArgs[] = {{"origin", ArgType::Text}};
constexpr CommandArg kTabSitePermissionsArgs[] = {{"tabId", ArgType::Text}};
constexpr CommandArg kVelmorayActivityArgs[] = {{"tabId", ArgType::Text}};
// All four texts are required by type. An entry with no user name or address still has to send the
// key, for instance with an empty text.
constexpr CommandArg kVaultAddItemArgs[] = {{"title", ArgType::Text}, {"username", ArgType::Text}, {"password", ArgType::Text}, {"url", ArgType::Text}};
constexpr CommandArg kVaultMatchesArgs[] = {{"host", ArgType::Text}};
// Vault items have text ids under the key itemId, unlike the numeric id of bookmarks and
// downloads.
constexpr CommandArg kVaultRevealArgs[] = {{"itemId", ArgType::Text}, {"field", ArgType::Text}};
constexpr CommandArg kVaultSearchArgs[] = {{"query", ArgType::Text}};
// The only U32 in the table, which gives the minutes a smaller upper limit than the U64 arguments:
// 4,294,967,295.
constexpr CommandArg kVaultSetAutoLockArgs[] = {{"minutes", ArgType::U32}};
constexpr CommandArg kSetUpdateAutoCheckArgs[] = {{"enabled", ArgType::Boolean}};
// The version travels as text, so the table says nothing about whether it can be parsed.
constexpr CommandArg kSkipUpdateVersionArgs[] = {{"version", ArgType::Text}};

// Rows are sorted by the number in their second field and by name within each number; keep a new
// row in that order so it is easy to find. The fields are positional, and the two plain booleans
// would compile in either place, so check them against CommandSpec when adding a row. A name needs
// 7 to 26 lower-case letters or underscores, but not 25, and must be unique. Empty braces mean a
// command without arguments. The access list's tests expect each name here to be admitted.
constexpr CommandSpec kCommands[] = {
    {"bui_complete", 1, CommandMode::Sync, false, {}, true},
    {"complete_bui", 1, CommandMode::Sync, false, {}, true},
    {"previous_run", 1, CommandMode::Sync, false, {}, true},
    {"add_bookmark", 3, CommandMode::Sync, false, kAddBookmarkArgs, true},
    {"clear_download_dir", 3, CommandMode::Sync, false, {}, true},
    {"clear_downloads", 3, CommandMode::Sync, false, {}, true},
    {"clear_history", 3, CommandMode::Sync, false, {}, true},
    {"clear_history_since", 3, CommandMode::Sync, false, kClearHistorySinceArgs, true},
    {"control_download", 3, CommandMode::Async, false, kControlDownloadArgs, true},
    {"create_bookmark_folder", 3, CommandMode::Sync, false, kCreateBookmarkFolderArgs, true},
    {"delete_bookmark_folder", 3, CommandMode::Sync, false, kDeleteBookmarkFolderArgs, true},
    {"export_bookmarks_to_file", 3, CommandMode::Sync, false, kExportBookmarksToFileArgs, false},
    {"find_browser_bookmarks", 3, CommandMode::Sync, false, {}, true},
    {"get_bookmark_folders", 3, CommandMode::Sync, false, {}, true},
    {"get_bookmarks", 3, CommandMode::Sync, false, {}, true},
    {"get_browser_settings", 3, CommandMode::Sync, false, {}, true},
    {"get_download_dir", 3, CommandMode::Sync, false, {}, true},
    {"get_downloads", 3, CommandMode::Sync, false, {}, true},
    {"get_history", 3, CommandMode::Sync, false, {}, true},
    {"import_bookmarks_from_file", 3, CommandMode::Sync, false, kImportBookmarksFromFileArgs, false},
    {"import_found_bookmarks", 3, CommandMode::Sync, false, kImportFoundBookmarksArgs, true},
    {"move_bookmark", 3, CommandMode::Sync, false, kMoveBookmarkArgs, true},
    {"move_bookmark_folder", 3, CommandMode::Sync, false, kMoveBookmarkFolderArgs, true},
    {"open_download", 3, CommandMode::Sync, false, kOpenDownloadArgs, true},
    {"pick_bookmarks_export_path", 3, CommandMode::Async, false, {}, true},
    {"pick_bookmarks_file", 3, CommandMode::Async, false, {}, true},
    {"pick_download_dir", 3, CommandMode::Async, false, {}, true},
    {"recent_pages", 3, CommandMode::Sync, false, kRecentPagesArgs, true},
    {"remove_bookmark", 3, CommandMode::Sync, false, kRemoveBookmarkArgs, true},
    {"remove_download", 3, CommandMode::Sync, false, kRemoveDownloadArgs, true},
    {"remove_visit", 3, CommandMode::Sync, false, kRemoveVisitArgs, true},
    {"rename_bookmark", 3, CommandMode::Sync, false, kRenameBookmarkArgs, true},
    {"rename_bookmark_folder", 3, CommandMode::Sync, false, kRenameBookmarkFolderArgs, true},
    {"reorder_bookmark", 3, CommandMode::Sync, false, kReorderBookmarkArgs, true},
    {"reveal_download", 3, CommandMode::Sync, false, kRevealDownloadArgs, true},
    {"set_autofill", 3, CommandMode::Sync, false, kSetAutofillArgs, true},
    {"set_bookmark_url", 3, CommandMode::Sync, false, kSetBookmarkUrlArgs, true},
    {"set_booster", 3, CommandMode::Sync, false, kSetBoosterArgs, true},
    {"set_chrome_behaviour", 3, CommandMode::Sync, false, kSetChromeBehaviourArgs, true},
    {"set_default_zoom", 3, CommandMode::Sync, false, kSetDefaultZoomArgs, true},
    {"set_energy_saver", 3, CommandMode::Sync, false, kSetEnergySaverArgs, true},
    {"set_homepage", 3, CommandMode::Sync, false, kSetHomepageArgs, true},
    {"set_memory_saver", 3, CommandMode::Sync, false, kSetMemorySaverArgs, true},
    {"set_new_tab_recents", 3, CommandMode::Sync, false, kSetNewTabRecentsArgs, true},
    {"set_password_save_offers", 3, CommandMode::Sync, false, kSetPasswordSaveOffersArgs, true},
    {"set_search_engine", 3, CommandMode::Sync, false, kSetSearchEngineArgs, true},
    {"set_show_bookmarks_bar", 3, CommandMode::Sync, false, kSetShowBookmarksBarArgs, true},
    {"set_startup", 3, CommandMode::Sync, false, kSetStartupArgs, true},
    {"set_velmoray", 3, CommandMode::Sync, false, kSetVelmorayArgs, true},
    {"activate_tab", 4, CommandMode::Async, false, kActivateTabArgs, true},
    {"begin_tab_drag", 4, CommandMode::Sync, false, kBeginTabDragArgs, true},
    {"browser_ui_ready", 4, CommandMode::Async, false, {}, true},
    {"close_other_tabs", 4, CommandMode::Async, false, kCloseOtherTabsArgs, false},
    {"close_tab", 4, CommandMode::Async, false, kCloseTabArgs, true},
    {"close_tabs_to_right", 4, CommandMode::Async, false, kCloseTabsToRightArgs, false},
    {"create_private_window", 4, CommandMode::Async, false, {}, true},
    {"create_tab", 4, CommandMode::Async, false, kCreateTabArgs, true},
    {"create_window", 4, CommandMode::Async, false, {}, true},
    {"drop_tab_into_window", 4, CommandMode::Async, false, kDropTabIntoWindowArgs, true},
    {"duplicate_tab", 4, CommandMode::Async, false, kDuplicateTabArgs, false},
    {"end_tab_drag", 4, CommandMode::Sync, false, {}, true},
    {"focus_tab", 4, CommandMode::Async, false, kFocusTabArgs, true},
    {"get_closed_tabs", 4, CommandMode::Sync, false, {}, true},
    {"get_open_tabs", 4, CommandMode::Sync, false, {}, true},
    {"get_tabs", 4, CommandMode::Sync, false, {}, true},
    {"move_tab", 4, CommandMode::Async, false, kMoveTabArgs, true},
    {"move_tab_to_new_window", 4, CommandMode::Async, false, kMoveTabToNewWindowArgs, false},
    {"move_tab_to_window", 4, CommandMode::Async, false, kMoveTabToWindowArgs, false},
    {"pending_tab_drag", 4, CommandMode::Sync, false, {}, true},
    {"reopen_tab", 4, CommandMode::Async, false, {}, true},
    {"set_chrome_height", 4, CommandMode::Sync, false, kSetChromeHeightArgs, true},
    {"set_find_height", 4, CommandMode::Sync, false, kSetFindHeightArgs, true},
    {"set_panel_width", 4, CommandMode::Sync, false, kSetPanelWidthArgs, true},
    {"set_tab_group", 4, CommandMode::Async, false, kSetTabGroupArgs, false},
    {"set_tab_muted", 4, CommandMode::Async, false, kSetTabMutedArgs, true},
    {"set_tab_pinned", 4, CommandMode::Async, false, kSetTabPinnedArgs, false},
    {"show_tab_menu", 4, CommandMode::Async, false, kShowTabMenuArgs, true},
    {"toggle_fullscreen", 4, CommandMode::Sync, false, {}, true},
    {"toggle_split_view", 4, CommandMode::Sync, false, kToggleSplitViewArgs, true},
    {"toggle_tab_group", 4, CommandMode::Async, false, kToggleTabGroupArgs, false},
    {"window_info", 4, CommandMode::Sync, false, {}, true},
    {"find_close", 5, CommandMode::Async, false, {}, true},
    {"find_next", 5, CommandMode::Async, false, {}, true},
    {"find_open", 5, CommandMode::Async, false, kFindOpenArgs, true},
    {"find_previous", 5, CommandMode::Async, false, {}, true},
    {"find_refresh", 5, CommandMode::Async, false, {}, false},
    {"find_search", 5, CommandMode::Async, false, kFindSearchArgs, true},
    {"find_status", 5, CommandMode::Async, false, {}, true},
    {"get_zoom", 5, CommandMode::Sync, false, {}, true},
    {"go_back", 5, CommandMode::Async, false, kGoBackArgs, true},
    {"go_forward", 5, CommandMode::Async, false, kGoForwardArgs, true},
    {"go_home", 5, CommandMode::Async, false, kGoHomeArgs, true},
    {"navigate_tab", 5, CommandMode::Async, false, kNavigateTabArgs, true},
    {"print_tab", 5, CommandMode::Async, false, kPrintTabArgs, true},
    {"reload_tab", 5, CommandMode::Async, false, kReloadTabArgs, true},
    {"save_page", 5, CommandMode::Async, false, {}, true},
    {"stop_tab", 5, CommandMode::Async, false, kStopTabArgs, true},
    {"toggle_devtools", 5, CommandMode::Async, false, kToggleDevtoolsArgs, true},
    {"view_source", 5, CommandMode::Async, false, {}, true},
    {"view_source_for", 5, CommandMode::Sync, false, kViewSourceForArgs, true},
    {"zoom_window", 5, CommandMode::Async, false, kZoomWindowArgs, true},
    {"answer_permission", 6, CommandMode::Async, false, kAnswerPermissionArgs, true},
    {"permission_prompts", 6, CommandMode::Sync, false, {}, true},
    {"permission_sites", 6, CommandMode::Sync, false, {}, true},
    {"reset_all_site_permissions", 6, CommandMode::Sync, false, {}, true},
    {"reset_site_permission", 6, CommandMode::Async, false, kResetSitePermissionArgs, false},
    {"reset_site_permissions", 6, CommandMode::Async, false, kResetSitePermissionsArgs, true},
    {"set_site_permission", 6, CommandMode::Async, false, kSetSitePermissionArgs, true},
    {"site_permissions", 6, CommandMode::Sync, false, kSitePermissionsArgs, true},
    {"tab_site_permissions", 6, CommandMode::Sync, false, kTabSitePermissionsArgs, true},
    {"velmoray_activity", 7, CommandMode::Sync, true, kVelmorayActivityArgs, true},
    {"account_status", 8, CommandMode::Async, true, {}, true},
    {"begin_login", 8, CommandMode::Async, false, {}, true},
    {"cancel_login", 8, CommandMode::Async, false, {}, true},
    {"open_corvanta_id_home", 8, CommandMode::Async, true, {}, true},
    {"sign_out", 8, CommandMode::Async, true, {}, true},
    {"vault_add_item", 9, CommandMode::Async, true, kVaultAddItemArgs, true},
    {"vault_begin_enrollment", 9, CommandMode::Async, true, {}, true},
    {"vault_default_auto_lock", 9, CommandMode::Sync, true, {}, false},
    {"vault_lock", 9, CommandMode::Sync, true, {}, true},
    {"vault_matches", 9, CommandMode::Sync, true, kVaultMatchesArgs, false},
    {"vault_open_home", 9, CommandMode::Async, true, {}, true},
    {"vault_poll_enrollment", 9, CommandMode::Async, true, {}, true},
    {"vault_restart_enrollment", 9, CommandMode::Async, true, {}, true},
    {"vault_reveal", 9, CommandMode::Sync, true, kVaultRevealArgs, true},
    {"vault_search", 9, CommandMode::Sync, true, kVaultSearchArgs, true},
    {"vault_set_auto_lock", 9, CommandMode::Sync, true, kVaultSetAutoLockArgs, true},
    {"vault_snapshot", 9, CommandMode::Async, true, {}, true},
    {"vault_sync", 9, CommandMode::Async, true, {}, true},
    {"vault_touch", 9, CommandMode::Sync, true, {}, true},
    {"vault_unlock", 9, CommandMode::Async, true, {}, true},
    {"check_for_updates", 10, CommandMode::Async, false, {}, true},
    {"forget_skipped_update", 10, CommandMode::Sync, false, {}, true},
    {"get_update_state", 10, CommandMode::Sync, false, {}, true},
    {"install_update", 10, CommandMode::Async, false, {}, true},
    {"mark_whats_new_seen", 10, CommandMode::Sync, false, {}, true},
    {"set_update_auto_check", 10, CommandMode::Sync, false, kSetUpdateAutoCheckArgs, true},
    {"skip_update_version", 10, CommandMode::Sync, false, kSkipUpdateVersionArgs, true},
    {"whats_new_release", 10, CommandMode::Sync, false, {}, true},
    {"whats_new_state", 10, CommandMode::Sync, false, {}, true},
};

}  // namespace

// Gives a view of the static array in table order, not a copy, so callers may keep the span or
// pointers to its rows.
std::span<const CommandSpec> command_table() { return kCommands; }

// Returns a pointer into the static table, which the caller must not free, or null for an unknown
// name. "get_tabs" gives its row, while "Get_tabs" and "get_tab" give null. The language makes the
// first call build the index exactly once even when several threads arrive together.
const CommandSpec* find_command(std::string_view name) {
  // Built once; the lookup is an exact match of the whole name.
  static const std::unordered_map<std::string_view, const CommandSpec*> index = [] {
    // The keys are views of the names in the constant rows, so no text is copied and none can go
    // stale.
    std::unordered_map<std::string_view, const CommandSpec*> map;
    // emplace keeps the first entry when a name repeats, which would leave a later row with the
    // same name out of reach. The table's test for unique names guards against that.
    for (const auto& spec : kCommands) map.emplace(spec.name, &spec);
    return map;
  }();
  // find is used rather than the index operator, which would add a null entry for each unknown
  // name and cannot be called on a const map.
  auto it = index.find(name);
  return it == index.end() ? nullptr : it->second;
}

}  // namespace parvello
