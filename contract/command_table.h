// The program's command contract: every command, each with its name, mode,
// whether the own-interface guard runs first, its argument keys and types and
// its answer type. Every command has a handler (the dispatcher test holds the
// two lists equal).
// The access-control list admits these names, the dispatcher decodes the
// arguments from them, and the interface's typed client
// (ui/src/bridge/commands.ts) is generated from them by
// contract/tools/command_client.cpp. The table is constexpr so that a handler's
// parameter types are checked against it when the program compiles. The
// settings setters are made from the settings table (contract/settings_table.h).
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <expected>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "contract/settings_table.h"

namespace parvello {

// Rows are filled by position and `guarded` comes after the mode, so each handwritten row spells
// its mode out even where it is the default, Sync.
enum class CommandMode : std::uint8_t { Sync, Async };

// An argument that may be left out has an enumerator of its own (OptionalText, OptionalU64)
// instead of a flag in CommandArg. Only four of these can come from the settings table, the ones
// setting_arg_type() returns; the others appear in handwritten rows alone.
enum class ArgType : std::uint8_t {
  Text,
  Boolean,
  // Used for record ids and for the times `since` and `visitedAt`.
  U64,
  // Used for positions in a list, and also for the `limit` of recent_pages, which is a count.
  Index,
  // Taken by one command, vault_set_auto_lock, for its `minutes`.
  U32,
  // The kind that setting_arg_type() pairs with a C++ double, so a value may carry a fraction.
  Number,
  OptionalText,
  OptionalU64,
  OptionalBoolean,
  // The only kind that reads `choices`; control_download and zoom_window use it. A row of this
  // kind has to fill the third member of CommandArg, because an empty list leaves no text that
  // could be equal to a choice.
  OneOf,  // a text equal to one of `choices`
  // What the user typed into a field of the interface (contract/addresses.h):
  // read as a page, an address or a search.
  TypedText,
  // Taken by create_tab alone, where a tab may be opened without an address; navigate_tab takes
  // the required form.
  OptionalTypedText,
  // An address the browser stored, which the interface sends back to open
  // or to keep (contract/addresses.h): never read as typed text.
  StoredAddress,
};

// The JSON a command answers with on success.
enum class Answer : std::uint8_t {
  // The default of CommandSpec::answer; its handler returns Answered<void>, so only a failure
  // carries any content.
  Null,
  Boolean,
  Text,
  // Covers whole counts such as clear_history_since as well as the factor-like answers of
  // get_zoom; the table does not tell whole numbers from fractions.
  Number,
  OptionalNumber,  // a number or null
  OptionalText,    // a text or null
  // This kind, OptionalObject and List need a record name in their row; records_named() stops the
  // build without one.
  Object,          // a record
  OptionalObject,  // a record or null
  List,            // a JSON array of records
  // Apart from List because its elements are not records: a row with this answer, such as
  // permission_sites, must leave `record` empty.
  Texts,           // a JSON array of texts
};

// Filled by position. {"id", ArgType::U64} leaves `choices` empty; {"action", ArgType::OneOf,
// kControlDownloadActionChoices} sets all three members.
struct CommandArg {
  std::string_view key;  // camelCase, as the interface sends it
  ArgType type = ArgType::Text;
  // A view, not a copy: the words must live in an array of static storage, as the two k...Choices
  // arrays do.
  std::span<const std::string_view> choices = {};
};

// Filled by position, so a new member placed anywhere but at the end shifts the meaning of the
// rows below. A row that stops after its answer leaves `record` empty, which is right for the
// kinds that name none. The names, arguments and record are views into static data, so copying a
// spec is cheap and the copies made for kCommands stay valid.
struct CommandSpec {
  // Must be unique in the whole table. find_command() builds its index with emplace, which keeps
  // the first row of a name, so a second one would never be found.
  std::string_view name;
  CommandMode mode = CommandMode::Sync;
  // Chosen row by row, not by folder: sign_out has true while begin_login, in the same group, has
  // false. The generated settings setters get false.
  bool guarded = false;
  // {} in a row means that the command takes no arguments; otherwise this views one of the
  // k...Args arrays.
  std::span<const CommandArg> args = {};
  Answer answer = Answer::Null;
  // The record an Object, OptionalObject or List answer is (or holds), by the
  // name its json_record() gives; empty for any other answer.
  std::string_view record = {};
};

namespace command_table_entries {

// The choice lists come first because the argument arrays below view them, and a constant
// expression can only use what is already declared.
inline constexpr std::string_view kControlDownloadActionChoices[] = {"pause", "resume", "cancel"};
inline constexpr std::string_view kZoomWindowDirectionChoices[] = {"in", "out", "reset"};
// One array for each command that takes arguments, even where several look the same, so changing
// the arguments of one command leaves the others alone. Being inline constexpr at namespace scope,
// the arrays have static storage and the spans in the rows stay valid. Their order has no effect,
// since rows refer to them by name.
inline constexpr CommandArg kAddBookmarkArgs[] = {{"url", ArgType::StoredAddress}, {"title", ArgType::Text}, {"folder", ArgType::OptionalU64}};
inline constexpr CommandArg kClearHistorySinceArgs[] = {{"since", ArgType::U64}};
inline constexpr CommandArg kControlDownloadArgs[] = {{"id", ArgType::U64}, {"action", ArgType::OneOf, kControlDownloadActionChoices}};
// A folder's container is keyed `parent`, while a bookmark's is keyed `folder`, here and in the
// two move commands. Both are optional, so an item need not be inside a folder.
inline constexpr CommandArg kCreateBookmarkFolderArgs[] = {{"name", ArgType::Text}, {"parent", ArgType::OptionalU64}};
inline constexpr CommandArg kDeleteBookmarkFolderArgs[] = {{"id", ArgType::U64}};
inline constexpr CommandArg kExportBookmarksToFileArgs[] = {{"path", ArgType::Text}};
inline constexpr CommandArg kImportBookmarksFromFileArgs[] = {{"path", ArgType::Text}};
inline constexpr CommandArg kImportFoundBookmarksArgs[] = {{"path", ArgType::Text}};
inline constexpr CommandArg kMoveBookmarkArgs[] = {{"id", ArgType::U64}, {"folder", ArgType::OptionalU64}};
inline constexpr CommandArg kMoveBookmarkFolderArgs[] = {{"id", ArgType::U64}, {"parent", ArgType::OptionalU64}};
inline constexpr CommandArg kOpenDownloadArgs[] = {{"id", ArgType::U64}};
inline constexpr CommandArg kRecentPagesArgs[] = {{"limit", ArgType::Index}};
inline constexpr CommandArg kRemoveBookmarkArgs[] = {{"id", ArgType::U64}};
inline constexpr CommandArg kRemoveDownloadArgs[] = {{"id", ArgType::U64}};
// A visit is picked out by its address and time together, not by an id as bookmarks and downloads
// are.
inline constexpr CommandArg kRemoveVisitArgs[] = {{"url", ArgType::Text}, {"visitedAt", ArgType::U64}};
inline constexpr CommandArg kRenameBookmarkArgs[] = {{"id", ArgType::U64}, {"title", ArgType::Text}};
inline constexpr CommandArg kRenameBookmarkFolderArgs[] = {{"id", ArgType::U64}, {"name", ArgType::Text}};
inline constexpr CommandArg kReorderBookmarkArgs[] = {{"id", ArgType::U64}, {"index", ArgType::Index}};
inline constexpr CommandArg kRevealDownloadArgs[] = {{"id", ArgType::U64}};
// The address may have been typed into a bookmark's box, but the interface has by then read it
// once. Passing it as StoredAddress keeps it from being read a second time as a possible search.
inline constexpr CommandArg kSetBookmarkUrlArgs[] = {{"id", ArgType::U64}, {"url", ArgType::StoredAddress}};
inline constexpr CommandArg kActivateTabArgs[] = {{"tabId", ArgType::Text}};
inline constexpr CommandArg kBeginTabDragArgs[] = {{"tabId", ArgType::Text}};
inline constexpr CommandArg kCloseOtherTabsArgs[] = {{"tabId", ArgType::Text}};
inline constexpr CommandArg kCloseTabArgs[] = {{"tabId", ArgType::Text}};
inline constexpr CommandArg kCloseTabsToRightArgs[] = {{"tabId", ArgType::Text}};
// All three arguments are of optional kinds, so a tab can be asked for with no address, no earlier
// visit and no word on whether it opens in the background.
inline constexpr CommandArg kCreateTabArgs[] = {{"url", ArgType::OptionalTypedText}, {"predecessorVisitId", ArgType::OptionalU64}, {"background", ArgType::OptionalBoolean}};
// Only the position is sent. The tab's id is an argument of begin_tab_drag, not of this command.
inline constexpr CommandArg kDropTabIntoWindowArgs[] = {{"index", ArgType::Index}};
inline constexpr CommandArg kDuplicateTabArgs[] = {{"tabId", ArgType::Text}};
inline constexpr CommandArg kFocusTabArgs[] = {{"tabId", ArgType::Text}};
inline constexpr CommandArg kMoveTabArgs[] = {{"tabId", ArgType::Text}, {"index", ArgType::Index}};
inline constexpr CommandArg kMoveTabToNewWindowArgs[] = {{"tabId", ArgType::Text}};
// The counterpart of create_tab and navigate_tab for addresses the browser kept: `url` is required
// and is a StoredAddress, so it is not read as typed text. `tabId` is optional here and in
// toggle_split_view; the other commands that take a `tabId` require it.
inline constexpr CommandArg kOpenStoredAddressArgs[] = {{"url", ArgType::StoredAddress}, {"tabId", ArgType::OptionalText}, {"predecessorVisitId", ArgType::OptionalU64}, {"background", ArgType::OptionalBoolean}, {"fromPage", ArgType::OptionalBoolean}};
inline constexpr CommandArg kMoveTabToWindowArgs[] = {{"tabId", ArgType::Text}, {"window", ArgType::Text}, {"index", ArgType::Index}};
inline constexpr CommandArg kSetChromeHeightArgs[] = {{"height", ArgType::Number}};
inline constexpr CommandArg kSetFindHeightArgs[] = {{"height", ArgType::Number}};
inline constexpr CommandArg kSetPanelWidthArgs[] = {{"width", ArgType::Number}};
// `remove` is required, so each call has to state it, while the three texts describing the group
// may be absent.
inline constexpr CommandArg kSetTabGroupArgs[] = {{"tabId", ArgType::Text}, {"groupId", ArgType::OptionalText}, {"groupName", ArgType::OptionalText}, {"groupColor", ArgType::OptionalText}, {"remove", ArgType::Boolean}};
inline constexpr CommandArg kSetTabMutedArgs[] = {{"tabId", ArgType::Text}, {"muted", ArgType::Boolean}};
inline constexpr CommandArg kSetTabPinnedArgs[] = {{"tabId", ArgType::Text}, {"pinned", ArgType::Boolean}};
inline constexpr CommandArg kShowTabMenuArgs[] = {{"tabId", ArgType::Text}};
inline constexpr CommandArg kToggleSplitViewArgs[] = {{"tabId", ArgType::OptionalText}};
inline constexpr CommandArg kToggleTabGroupArgs[] = {{"tabId", ArgType::Text}};
// The query may be absent when the find bar is opened; find_search, which looks for it, requires
// one.
inline constexpr CommandArg kFindOpenArgs[] = {{"query", ArgType::OptionalText}};
inline constexpr CommandArg kFindSearchArgs[] = {{"query", ArgType::Text}, {"caseSensitive", ArgType::Boolean}};
inline constexpr CommandArg kGoBackArgs[] = {{"tabId", ArgType::Text}};
inline constexpr CommandArg kGoForwardArgs[] = {{"tabId", ArgType::Text}};
inline constexpr CommandArg kGoHomeArgs[] = {{"tabId", ArgType::Text}};
// This and create_tab are the only rows that take typed text, so they are the ones where words can
// turn into a search.
inline constexpr CommandArg kNavigateTabArgs[] = {{"tabId", ArgType::Text}, {"url", ArgType::TypedText}};
inline constexpr CommandArg kPrintTabArgs[] = {{"tabId", ArgType::Text}};
inline constexpr CommandArg kReloadTabArgs[] = {{"tabId", ArgType::Text}};
inline constexpr CommandArg kStopTabArgs[] = {{"tabId", ArgType::Text}};
inline constexpr CommandArg kToggleDevtoolsArgs[] = {{"tabId", ArgType::Text}};
inline constexpr CommandArg kViewSourceForArgs[] = {{"tabId", ArgType::Text}};
inline constexpr CommandArg kZoomWindowArgs[] = {{"direction", ArgType::OneOf, kZoomWindowDirectionChoices}};
// `answer` is plain Text and not OneOf, so the table puts no limit on the words; the same goes for
// `kind` and `state` in set_site_permission.
inline constexpr CommandArg kAnswerPermissionArgs[] = {{"id", ArgType::U64}, {"answer", ArgType::Text}};
inline constexpr CommandArg kResetSitePermissionArgs[] = {{"origin", ArgType::Text}, {"kind", ArgType::Text}};
inline constexpr CommandArg kResetSitePermissionsArgs[] = {{"origin", ArgType::Text}};
inline constexpr CommandArg kSetSitePermissionArgs[] = {{"origin", ArgType::Text}, {"kind", ArgType::Text}, {"state", ArgType::Text}};
inline constexpr CommandArg kSitePermissionsArgs[] = {{"origin", ArgType::Text}};
inline constexpr CommandArg kTabSitePermissionsArgs[] = {{"tabId", ArgType::Text}};
inline constexpr CommandArg kVelmorayActivityArgs[] = {{"tabId", ArgType::Text}};
inline constexpr CommandArg kVaultAddItemArgs[] = {{"title", ArgType::Text}, {"username", ArgType::Text}, {"password", ArgType::Text}, {"url", ArgType::Text}};
inline constexpr CommandArg kVaultMatchesArgs[] = {{"host", ArgType::Text}};
// `field` is plain Text too: which fields exist is not part of the contract in this table.
inline constexpr CommandArg kVaultRevealArgs[] = {{"itemId", ArgType::Text}, {"field", ArgType::Text}};
inline constexpr CommandArg kVaultSearchArgs[] = {{"query", ArgType::Text}};
inline constexpr CommandArg kVaultSetAutoLockArgs[] = {{"minutes", ArgType::U32}};
inline constexpr CommandArg kSetUpdateAutoCheckArgs[] = {{"enabled", ArgType::Boolean}};
inline constexpr CommandArg kSkipUpdateVersionArgs[] = {{"version", ArgType::Text}};

// One line per command: name, mode, guarded, arguments, answer, answer record. Grouped by
// the folder whose handler answers it, then by name. The settings setters
// are not written here: they come from the settings table and join the
// src/store rows in name order.
inline constexpr CommandSpec kRunStateCommands[] = {
    // src/run_state
    {"bui_complete", CommandMode::Sync, false, {}, Answer::Boolean},
    {"complete_bui", CommandMode::Sync, false, {}, Answer::Null},
    {"previous_run", CommandMode::Sync, false, {}, Answer::Object, "PreviousRun"},
};
// Kept apart from the other rows because the settings setters are merged into this block alone. A
// setter also written here by hand would put the same name in the table twice. The rows are sorted
// again when kCommands is built, so a misplaced one still ends up in name order.
inline constexpr CommandSpec kStoreCommands[] = {
    // src/store
    {"add_bookmark", CommandMode::Sync, false, kAddBookmarkArgs, Answer::Object, "Bookmark"},
    {"clear_download_dir", CommandMode::Sync, false, {}, Answer::Null},
    {"clear_downloads", CommandMode::Sync, false, {}, Answer::Null},
    {"clear_history", CommandMode::Sync, false, {}, Answer::Null},
    {"clear_history_since", CommandMode::Sync, false, kClearHistorySinceArgs, Answer::Number},
    {"control_download", CommandMode::Async, false, kControlDownloadArgs, Answer::Null},
    {"create_bookmark_folder", CommandMode::Sync, false, kCreateBookmarkFolderArgs, Answer::Object, "BookmarkFolder"},
    {"delete_bookmark_folder", CommandMode::Sync, false, kDeleteBookmarkFolderArgs, Answer::Boolean},
    {"export_bookmarks_to_file", CommandMode::Sync, false, kExportBookmarksToFileArgs, Answer::Number},
    {"find_browser_bookmarks", CommandMode::Sync, false, {}, Answer::List, "FoundBookmarkFile"},
    {"get_bookmark_folders", CommandMode::Sync, false, {}, Answer::List, "BookmarkFolder"},
    {"get_bookmarks", CommandMode::Sync, false, {}, Answer::List, "Bookmark"},
    {"get_browser_settings", CommandMode::Sync, false, {}, Answer::Object, "SettingsView"},
    {"get_download_dir", CommandMode::Sync, false, {}, Answer::OptionalText},
    {"get_downloads", CommandMode::Sync, false, {}, Answer::List, "Download"},
    {"get_history", CommandMode::Sync, false, {}, Answer::List, "HistoryEntry"},
    {"import_bookmarks_from_file", CommandMode::Sync, false, kImportBookmarksFromFileArgs, Answer::Number},
    {"import_found_bookmarks", CommandMode::Sync, false, kImportFoundBookmarksArgs, Answer::Number},
    {"move_bookmark", CommandMode::Sync, false, kMoveBookmarkArgs, Answer::Boolean},
    {"move_bookmark_folder", CommandMode::Sync, false, kMoveBookmarkFolderArgs, Answer::Boolean},
    {"open_download", CommandMode::Sync, false, kOpenDownloadArgs, Answer::Null},
    {"pick_bookmarks_export_path", CommandMode::Async, false, {}, Answer::OptionalNumber},
    {"pick_bookmarks_file", CommandMode::Async, false, {}, Answer::OptionalNumber},
    {"pick_download_dir", CommandMode::Async, false, {}, Answer::OptionalText},
    {"recent_pages", CommandMode::Sync, false, kRecentPagesArgs, Answer::List, "HistoryEntry"},
    {"remove_bookmark", CommandMode::Sync, false, kRemoveBookmarkArgs, Answer::Boolean},
    {"remove_download", CommandMode::Sync, false, kRemoveDownloadArgs, Answer::Boolean},
    {"remove_visit", CommandMode::Sync, false, kRemoveVisitArgs, Answer::Boolean},
    {"rename_bookmark", CommandMode::Sync, false, kRenameBookmarkArgs, Answer::Boolean},
    {"rename_bookmark_folder", CommandMode::Sync, false, kRenameBookmarkFolderArgs, Answer::Boolean},
    {"reorder_bookmark", CommandMode::Sync, false, kReorderBookmarkArgs, Answer::Boolean},
    {"reveal_download", CommandMode::Sync, false, kRevealDownloadArgs, Answer::Null},
    {"set_bookmark_url", CommandMode::Sync, false, kSetBookmarkUrlArgs, Answer::Boolean},
};
// Copied into kCommands as it stands. Nothing sorts these rows, so the order by folder and then by
// name that command_table() promises depends on where a new row is written.
inline constexpr CommandSpec kOtherCommands[] = {
    // src/windows
    {"activate_tab", CommandMode::Async, false, kActivateTabArgs, Answer::Null},
    {"begin_tab_drag", CommandMode::Sync, false, kBeginTabDragArgs, Answer::Null},
    {"browser_ui_ready", CommandMode::Async, false, {}, Answer::Text},
    {"close_other_tabs", CommandMode::Async, false, kCloseOtherTabsArgs, Answer::Null},
    {"close_tab", CommandMode::Async, false, kCloseTabArgs, Answer::Null},
    {"close_tabs_to_right", CommandMode::Async, false, kCloseTabsToRightArgs, Answer::Null},
    {"create_private_window", CommandMode::Async, false, {}, Answer::Text},
    {"create_tab", CommandMode::Async, false, kCreateTabArgs, Answer::Object, "TabView"},
    {"create_window", CommandMode::Async, false, {}, Answer::Text},
    {"drop_tab_into_window", CommandMode::Async, false, kDropTabIntoWindowArgs, Answer::Boolean},
    {"duplicate_tab", CommandMode::Async, false, kDuplicateTabArgs, Answer::Object, "TabView"},
    {"end_tab_drag", CommandMode::Sync, false, {}, Answer::Null},
    {"focus_tab", CommandMode::Async, false, kFocusTabArgs, Answer::Null},
    {"get_closed_tabs", CommandMode::Sync, false, {}, Answer::List, "ClosedTab"},
    {"get_open_tabs", CommandMode::Sync, false, {}, Answer::List, "OpenTab"},
    {"get_tabs", CommandMode::Sync, false, {}, Answer::List, "TabView"},
    {"move_tab", CommandMode::Async, false, kMoveTabArgs, Answer::Null},
    {"move_tab_to_new_window", CommandMode::Async, false, kMoveTabToNewWindowArgs, Answer::Text},
    {"move_tab_to_window", CommandMode::Async, false, kMoveTabToWindowArgs, Answer::Null},
    {"open_stored_address", CommandMode::Async, false, kOpenStoredAddressArgs, Answer::Null},
    {"pending_tab_drag", CommandMode::Sync, false, {}, Answer::OptionalObject, "PendingTabDrag"},
    {"reopen_tab", CommandMode::Async, false, {}, Answer::OptionalObject, "TabView"},
    {"set_chrome_height", CommandMode::Sync, false, kSetChromeHeightArgs, Answer::Null},
    {"set_find_height", CommandMode::Sync, false, kSetFindHeightArgs, Answer::Null},
    {"set_panel_width", CommandMode::Sync, false, kSetPanelWidthArgs, Answer::Null},
    {"set_tab_group", CommandMode::Async, false, kSetTabGroupArgs, Answer::Null},
    {"set_tab_muted", CommandMode::Async, false, kSetTabMutedArgs, Answer::Boolean},
    {"set_tab_pinned", CommandMode::Async, false, kSetTabPinnedArgs, Answer::Null},
    {"show_tab_menu", CommandMode::Async, false, kShowTabMenuArgs, Answer::Null},
    {"toggle_fullscreen", CommandMode::Sync, false, {}, Answer::Boolean},
    {"toggle_split_view", CommandMode::Sync, false, kToggleSplitViewArgs, Answer::Boolean},
    {"toggle_tab_group", CommandMode::Async, false, kToggleTabGroupArgs, Answer::Null},
    {"window_info", CommandMode::Sync, false, {}, Answer::Object, "WindowInfo"},
    // src/browser
    {"find_close", CommandMode::Async, false, {}, Answer::Object, "FindStatus"},
    {"find_next", CommandMode::Async, false, {}, Answer::Object, "FindStatus"},
    {"find_open", CommandMode::Async, false, kFindOpenArgs, Answer::Object, "FindStatus"},
    {"find_previous", CommandMode::Async, false, {}, Answer::Object, "FindStatus"},
    {"find_refresh", CommandMode::Async, false, {}, Answer::Object, "FindStatus"},
    {"find_search", CommandMode::Async, false, kFindSearchArgs, Answer::Object, "FindStatus"},
    {"find_status", CommandMode::Async, false, {}, Answer::Object, "FindStatus"},
    {"get_zoom", CommandMode::Sync, false, {}, Answer::Number},
    {"go_back", CommandMode::Async, false, kGoBackArgs, Answer::Null},
    {"go_forward", CommandMode::Async, false, kGoForwardArgs, Answer::Null},
    {"go_home", CommandMode::Async, false, kGoHomeArgs, Answer::Null},
    {"navigate_tab", CommandMode::Async, false, kNavigateTabArgs, Answer::Null},
    {"print_tab", CommandMode::Async, false, kPrintTabArgs, Answer::Null},
    {"reload_tab", CommandMode::Async, false, kReloadTabArgs, Answer::Null},
    {"save_page", CommandMode::Async, false, {}, Answer::OptionalText},
    {"stop_tab", CommandMode::Async, false, kStopTabArgs, Answer::Null},
    {"toggle_devtools", CommandMode::Async, false, kToggleDevtoolsArgs, Answer::Null},
    {"view_source", CommandMode::Async, false, {}, Answer::Object, "TabView"},
    {"view_source_for", CommandMode::Sync, false, kViewSourceForArgs, Answer::OptionalObject, "KeptSource"},
    {"zoom_window", CommandMode::Async, false, kZoomWindowArgs, Answer::Number},
    // src/permissions
    {"answer_permission", CommandMode::Async, false, kAnswerPermissionArgs, Answer::Null},
    {"permission_prompts", CommandMode::Sync, false, {}, Answer::List, "PermissionPrompt"},
    {"permission_sites", CommandMode::Sync, false, {}, Answer::Texts},
    {"reset_all_site_permissions", CommandMode::Sync, false, {}, Answer::Number},
    {"reset_site_permission", CommandMode::Async, false, kResetSitePermissionArgs, Answer::List, "PermissionEntry"},
    {"reset_site_permissions", CommandMode::Async, false, kResetSitePermissionsArgs, Answer::List, "PermissionEntry"},
    {"set_site_permission", CommandMode::Async, false, kSetSitePermissionArgs, Answer::List, "PermissionEntry"},
    {"site_permissions", CommandMode::Sync, false, kSitePermissionsArgs, Answer::List, "PermissionEntry"},
    {"tab_site_permissions", CommandMode::Sync, false, kTabSitePermissionsArgs, Answer::Object, "SitePermissions"},
    // src/velmoray
    {"velmoray_activity", CommandMode::Sync, true, kVelmorayActivityArgs, Answer::Object, "VelmorayActivity"},
    // src/corvanta_id
    {"account_status", CommandMode::Async, true, {}, Answer::Object, "AccountStatus"},
    {"begin_login", CommandMode::Async, false, {}, Answer::Null},
    {"cancel_login", CommandMode::Async, false, {}, Answer::Null},
    {"open_corvanta_id_home", CommandMode::Async, true, {}, Answer::Null},
    {"sign_out", CommandMode::Async, true, {}, Answer::Null},
    // src/murzen
    {"vault_add_item", CommandMode::Async, true, kVaultAddItemArgs, Answer::Object, "VaultSnapshot"},
    {"vault_begin_enrollment", CommandMode::Async, true, {}, Answer::Object, "VaultSnapshot"},
    {"vault_default_auto_lock", CommandMode::Sync, true, {}, Answer::Number},
    {"vault_lock", CommandMode::Sync, true, {}, Answer::Object, "VaultSnapshot"},
    {"vault_matches", CommandMode::Sync, true, kVaultMatchesArgs, Answer::List, "ItemSummary"},
    {"vault_open_home", CommandMode::Async, true, {}, Answer::Null},
    {"vault_poll_enrollment", CommandMode::Async, true, {}, Answer::Object, "VaultSnapshot"},
    {"vault_restart_enrollment", CommandMode::Async, true, {}, Answer::Object, "VaultSnapshot"},
    {"vault_reveal", CommandMode::Sync, true, kVaultRevealArgs, Answer::OptionalText},
    {"vault_search", CommandMode::Sync, true, kVaultSearchArgs, Answer::List, "ItemSummary"},
    {"vault_set_auto_lock", CommandMode::Sync, true, kVaultSetAutoLockArgs, Answer::Object, "VaultSnapshot"},
    {"vault_snapshot", CommandMode::Async, true, {}, Answer::Object, "VaultSnapshot"},
    {"vault_sync", CommandMode::Async, true, {}, Answer::Object, "VaultSnapshot"},
    {"vault_touch", CommandMode::Sync, true, {}, Answer::Null},
    {"vault_unlock", CommandMode::Async, true, {}, Answer::Object, "VaultSnapshot"},
    // src/update
    {"check_for_updates", CommandMode::Async, false, {}, Answer::Object, "UpdateState"},
    {"forget_skipped_update", CommandMode::Sync, false, {}, Answer::Object, "UpdateState"},
    {"get_update_state", CommandMode::Sync, false, {}, Answer::Object, "UpdateState"},
    {"install_update", CommandMode::Async, false, {}, Answer::Object, "UpdateState"},
    {"mark_whats_new_seen", CommandMode::Sync, false, {}, Answer::Object, "WhatsNewState"},
    {"set_update_auto_check", CommandMode::Sync, false, kSetUpdateAutoCheckArgs, Answer::Object, "UpdateState"},
    {"skip_update_version", CommandMode::Sync, false, kSkipUpdateVersionArgs, Answer::Object, "UpdateState"},
    {"whats_new_release", CommandMode::Sync, false, {}, Answer::Object, "ReleaseNotes"},
    {"whats_new_state", CommandMode::Sync, false, {}, Answer::Object, "WhatsNewState"},
};

// The setter of each shown row of the settings table (contract/settings_table.h):
// `set_<key>`, synchronous, its one argument of the row's rule, answering the view.
template <class T>
consteval ArgType setting_arg_type() {
  // The comparisons are exact, with no conversions: double gives Number, but float or int matches
  // none of the four and ends at the assertion below.
  if constexpr (std::is_same_v<T, bool>) return ArgType::Boolean;
  if constexpr (std::is_same_v<T, std::string>) return ArgType::Text;
  if constexpr (std::is_same_v<T, std::optional<std::string>>) return ArgType::OptionalText;
  if constexpr (std::is_same_v<T, double>) return ArgType::Number;
  // Repeats the four types so that a new kind of setting stops the build with a readable message.
  // Supporting another type means adding it both to the branches above and to this condition.
  static_assert(std::is_same_v<T, bool> || std::is_same_v<T, std::string> ||
                    std::is_same_v<T, std::optional<std::string>> || std::is_same_v<T, double>,
                "a setting's rule takes a type no argument type of the table decodes to");
  // Never reached for an accepted type, since one of the branches has returned by then; it gives
  // the function a value on its last path.
  return ArgType::Text;
}

template <std::size_t I>
inline constexpr CommandArg kSettingArgs[] = {
    {setting_table::kRow<I>.arg, setting_arg_type<setting_table::Arg<I>>()}};

// J counts through the shown settings, and kShown[J] is the row it stands for. If kShown held 0
// and 2, J would run over 0 and 1 and make setters for rows 0 and 2, while row 1 would get none.
// The lambda is called on the spot with the index sequence, because the row number has to be a
// template argument.
inline constexpr auto kSettingSetters = []<std::size_t... J>(std::index_sequence<J...>) {
  using setting_table::kShown;
  // The name is a view of the constant kSetterName<row>, which outlives the table. The members are
  // given by position, as in the handwritten rows, so a change to CommandSpec has to be carried
  // over here too.
  return std::array<CommandSpec, sizeof...(J)>{CommandSpec{setting_table::kSetterName<kShown[J]>.view(),
                                                           CommandMode::Sync, false, kSettingArgs<kShown[J]>,
                                                           Answer::Object, "SettingsView"}...};
}(std::make_index_sequence<setting_table::kShown.size()>{});

// Joins the parts into one array at compile time: the run_state rows, then the store rows mixed
// with the generated setters, then the rest. This is the array command_table() hands out and
// find_command() keeps pointers into.
inline constexpr auto kCommands = [] {
  // Size of the middle block, handwritten rows and setters together. With the 33 rows above and,
  // say, 10 shown settings it is 43, and the block fills positions 3 to 45.
  constexpr std::size_t store = std::size(kStoreCommands) + kSettingSetters.size();
  // The length is the exact sum of the parts, so the copies below leave no gap and do not run
  // over. A part counted here but not copied would leave rows with an empty name, and
  // records_named() would let them pass, since a Null answer without a record is valid.
  std::array<CommandSpec, std::size(kRunStateCommands) + store + std::size(kOtherCommands)> out{};
  // `at` is the position after the last run_state row and marks where the sorted block begins.
  auto at = std::copy(std::begin(kRunStateCommands), std::end(kRunStateCommands), out.begin());
  auto store_end = std::copy(std::begin(kStoreCommands), std::end(kStoreCommands), at);
  // The setters go directly behind the handwritten store rows, and `store_end` moves on to the end
  // of both, which the sort and the last copy rely on.
  store_end = std::copy(kSettingSetters.begin(), kSettingSetters.end(), store_end);
  // Sorts only from `at` to `store_end`, so the blocks on either side keep their places. Names
  // compare byte by byte, and "_" comes before the lower-case letters: get_bookmark_folders
  // precedes get_bookmarks. Since std::sort is not stable, the order is settled only because names
  // are unique.
  std::sort(at, store_end, [](const CommandSpec& a, const CommandSpec& b) { return a.name < b.name; });
  std::copy(std::begin(kOtherCommands), std::end(kOtherCommands), store_end);
  return out;
}();

// An answer that is a record names it, and no other answer names one.
consteval bool records_named() {
  for (const CommandSpec& spec : kCommands) {
    // Texts is left out on purpose: it answers with a list, but one of plain texts, so it has no
    // record to name.
    const bool takes_record =
        spec.answer == Answer::Object || spec.answer == Answer::OptionalObject || spec.answer == Answer::List;
    // Equal values mean a mismatch. An Object row with no name gives true and true, a Null row
    // with a name gives false and false; both fail. An Object row naming "Bookmark" gives true and
    // false and passes.
    if (takes_record == spec.record.empty()) return false;
  }
  return true;
}
// Runs over the joined table, so the generated setters are checked as well. It proves only that a
// name is present where one is needed, not that a record of that name exists.
static_assert(records_named(), "a row answering an object or a list names no record, or another row names one");

}  // namespace command_table_entries

// What a handler answers: its row's answer as a C++ value (the row's record,
// a list or an optional of it, the plain type of a Boolean, Text,
// OptionalText or Number row, void for a Null row), or the text of its failure. The dispatcher
// writes the value with its json_record() and refuses at compile time a
// handler whose value is not its row's.
template <class T>
using Answered = std::expected<T, std::string>;

// In the order of the table: by subsystem, then by name.
constexpr std::span<const CommandSpec> command_table() { return command_table_entries::kCommands; }

}  // namespace parvello
