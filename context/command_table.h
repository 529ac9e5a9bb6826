// The program's command contract: its 140 commands, each with its name,
// owning subsystem, mode, whether the own-interface guard runs first, its
// argument keys and types, its answer type, and whether its handler is built.
// The access-control list admits these names, the dispatcher decodes the
// arguments from them, and the interface's typed client
// (ui/src/bridge/commands.ts) is generated from them by
// context/tools/command_client.cpp. The table is constexpr so that a handler's
// parameter types are checked against it when the program compiles.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace parvello {

// The mode is stated row by row and does not follow from the subsystem: go_back is Async while
// get_zoom, in the same subsystem 5, is Sync.
enum class CommandMode : std::uint8_t { Sync, Async };

// The type is all the table says about a value, apart from OneOf, which also carries its list of
// words. Units, ranges and the words allowed in a plain Text are not expressed here, so rules of
// that sort have to be kept outside the table.
enum class ArgType : std::uint8_t {
  Text,
  Boolean,
  U64,
  // Serves positions, as in move_tab and reorder_bookmark, and also the limit of recent_pages.
  Index,
  // Used by one argument, the minutes of vault_set_auto_lock.
  U32,
  // Used for the default zoom and for the three layout sizes: chrome height, find height and panel
  // width.
  Number,
  // The two optional types mark a value the caller may go without, such as the homepage or a
  // bookmark's folder. What its absence means is up to the handler; the table does not say.
  OptionalText,
  OptionalU64,
  OneOf,  // a text equal to one of `choices`
};

// The JSON a command answers with on success.
enum class Answer : std::uint8_t {
  // For commands whose success is the whole message, such as close_tab.
  Null,
  Boolean,
  Text,
  Number,
  // Null counts as a success here, so a caller has to handle it. The rows with this answer are
  // get_download_dir, pick_download_dir, save_page and vault_reveal.
  OptionalText,    // a text or null
  Object,          // a JSON object
  // Null is again a normal outcome, used by pending_tab_drag, reopen_tab and view_source_for.
  OptionalObject,  // a JSON object or null
  List,            // a JSON array
  // The default of CommandSpec::answer, so a row that left its answer out would get the loosest
  // type. Four rows state it outright: pick_bookmarks_export_path, pick_bookmarks_file,
  // vault_add_item and vault_open_home.
  Value,           // any JSON value (not narrowed yet)
};

// Built: a handler is registered (the dispatcher test holds the two equal).
// NotBuiltYet: no handler; the call answers "Command {name} not found".
enum class CommandStatus : std::uint8_t { Built, NotBuiltYet };

// One named argument. It is an aggregate filled by position, so {"url", ArgType::Text} sets the
// key and the type and leaves `choices` empty. It owns nothing: the key and the choices are views,
// which is what lets the whole table be built at compile time, and what they point to has to have
// static storage.
struct CommandArg {
  std::string_view key;  // camelCase, as the interface sends it
  // Text is the fallback, yet the entries below all state their type, which keeps a forgotten one
  // easy to spot.
  ArgType type = ArgType::Text;
  // Has to be filled when the type is OneOf, since an empty list would leave no text that matches.
  // For the other types it stays empty. Nothing in this struct ties the two fields together, so
  // whoever adds an entry must keep them in step.
  std::span<const std::string_view> choices = {};
};

// One row of the table. Rows are filled by position, so the order of these fields is part of how
// kCommands is read. `guarded` and `called_by_interface` are both bool: exchanging their
// declarations would still compile and would silently swap their meaning in each row. A new field
// is best added with a default at the end, where existing rows keep their meaning.
struct CommandSpec {
  // The key for find_command, which compares it whole and by case, so two rows must not share a
  // name.
  std::string_view name;
  // A plain number that groups the rows. The table uses 1 and 3 to 10; the default 0 belongs to no
  // row.
  int subsystem = 0;
  CommandMode mode = CommandMode::Sync;
  // Decided per command, not per subsystem. In subsystem 8, account_status, open_corvanta_id_home
  // and sign_out are guarded, while begin_login and cancel_login are not. The vault commands of
  // subsystem 9 are all guarded. The default is false, so a new command that needs the guard must
  // say so.
  bool guarded = false;
  // A view of one of the arrays below, or empty for a command without arguments, written {} in its
  // row. The arrays are inline constexpr at namespace scope, so they live as long as the program
  // and the view cannot dangle.
  std::span<const CommandArg> args = {};
  // False does not take a command out of the table: duplicate_tab and vault_matches are marked
  // false and still have their arguments, answer and status like other rows.
  bool called_by_interface = true;
  Answer answer = Answer::Value;
  // Starts as NotBuiltYet, so a row that leaves the status out does not claim a handler. Since it
  // is the last field, it can be left out without disturbing the others.
  CommandStatus status = CommandStatus::NotBuiltYet;
};

namespace command_table_entries {

// The choice lists come before the argument arrays because a constexpr span can only be made from
// an array already declared. Adding a word here widens what the command accepts, so its handler
// must know the word first.
inline constexpr std::string_view kControlDownloadActionChoices[] = {"pause", "resume", "cancel"};
inline constexpr std::string_view kZoomWindowDirectionChoices[] = {"in", "out", "reset"};
// The array name follows the command's name, but that is only a convention: the link is made where
// a row in kCommands names the array. A bookmark may be added without a folder.
inline constexpr CommandArg kAddBookmarkArgs[] = {{"url", ArgType::Text}, {"title", ArgType::Text}, {"folder", ArgType::OptionalU64}};
// The table gives no unit for `since`. It has the same type as the `visitedAt` of remove_visit.
inline constexpr CommandArg kClearHistorySinceArgs[] = {{"since", ArgType::U64}};
// The third value fills `choices`, so "pause" is accepted and "Pause" or "stop" is not equal to
// any entry.
inline constexpr CommandArg kControlDownloadArgs[] = {{"id", ArgType::U64}, {"action", ArgType::OneOf, kControlDownloadActionChoices}};
// Folders are labelled by `name` and bookmarks by `title`; the rename commands keep the same
// split, so the keys cannot be exchanged.
inline constexpr CommandArg kCreateBookmarkFolderArgs[] = {{"name", ArgType::Text}, {"parent", ArgType::OptionalU64}};
inline constexpr CommandArg kDeleteBookmarkFolderArgs[] = {{"id", ArgType::U64}};
// Takes a path already chosen. Choosing one is a separate command, pick_bookmarks_export_path,
// which takes no arguments.
inline constexpr CommandArg kExportBookmarksToFileArgs[] = {{"path", ArgType::Text}};
inline constexpr CommandArg kImportBookmarksFromFileArgs[] = {{"path", ArgType::Text}};
// Has the same shape as import_bookmarks_from_file, but its row is marked as called by the
// interface and the other is not.
inline constexpr CommandArg kImportFoundBookmarksArgs[] = {{"path", ArgType::Text}};
// `folder` may be absent, so a bookmark can be moved without naming a folder, just as it can be
// added without one.
inline constexpr CommandArg kMoveBookmarkArgs[] = {{"id", ArgType::U64}, {"folder", ArgType::OptionalU64}};
// The folder being moved is `id` and its destination is `parent`. Both are U64 values, so the keys
// alone tell them apart.
inline constexpr CommandArg kMoveBookmarkFolderArgs[] = {{"id", ArgType::U64}, {"parent", ArgType::OptionalU64}};
inline constexpr CommandArg kOpenDownloadArgs[] = {{"id", ArgType::U64}};
// A count, not a position, although it shares the Index type.
inline constexpr CommandArg kRecentPagesArgs[] = {{"limit", ArgType::Index}};
inline constexpr CommandArg kRemoveBookmarkArgs[] = {{"id", ArgType::U64}};
inline constexpr CommandArg kRemoveDownloadArgs[] = {{"id", ArgType::U64}};
// Two keys pick out the visit, because one page can be visited many times and its URL alone would
// not tell those visits apart.
inline constexpr CommandArg kRemoveVisitArgs[] = {{"url", ArgType::Text}, {"visitedAt", ArgType::U64}};
inline constexpr CommandArg kRenameBookmarkArgs[] = {{"id", ArgType::U64}, {"title", ArgType::Text}};
inline constexpr CommandArg kRenameBookmarkFolderArgs[] = {{"id", ArgType::U64}, {"name", ArgType::Text}};
// Carries a position but no folder; naming a different folder takes move_bookmark.
inline constexpr CommandArg kReorderBookmarkArgs[] = {{"id", ArgType::U64}, {"index", ArgType::Index}};
inline constexpr CommandArg kRevealDownloadArgs[] = {{"id", ArgType::U64}};
// The on and off settings take a single required Boolean and set a stated value instead of
// toggling, so sending the same call twice asks for the same state. They answer with an Object.
inline constexpr CommandArg kSetAutofillArgs[] = {{"enabled", ArgType::Boolean}};
inline constexpr CommandArg kSetBookmarkUrlArgs[] = {{"id", ArgType::U64}, {"url", ArgType::Text}};
inline constexpr CommandArg kSetBoosterArgs[] = {{"enabled", ArgType::Boolean}};
// Plain Text, so the table admits any word here; it has no list of behaviours as OneOf would give.
// The same holds for the search engine and the startup setting below.
inline constexpr CommandArg kSetChromeBehaviourArgs[] = {{"behaviour", ArgType::Text}};
inline constexpr CommandArg kSetDefaultZoomArgs[] = {{"zoom", ArgType::Number}};
inline constexpr CommandArg kSetEnergySaverArgs[] = {{"enabled", ArgType::Boolean}};
// Optional, so the interface can send a call that carries no homepage. An empty text is a
// different value from an absent one.
inline constexpr CommandArg kSetHomepageArgs[] = {{"homepage", ArgType::OptionalText}};
inline constexpr CommandArg kSetMemorySaverArgs[] = {{"enabled", ArgType::Boolean}};
// The key is `show` here and for the bookmarks bar, not `enabled` as in the other switches; a
// copied entry needs its key checked.
inline constexpr CommandArg kSetNewTabRecentsArgs[] = {{"show", ArgType::Boolean}};
inline constexpr CommandArg kSetPasswordSaveOffersArgs[] = {{"enabled", ArgType::Boolean}};
inline constexpr CommandArg kSetSearchEngineArgs[] = {{"engine", ArgType::Text}};
inline constexpr CommandArg kSetShowBookmarksBarArgs[] = {{"show", ArgType::Boolean}};
inline constexpr CommandArg kSetStartupArgs[] = {{"startup", ArgType::Text}};
inline constexpr CommandArg kSetVelmorayArgs[] = {{"enabled", ArgType::Boolean}};
// Tabs are identified by Text, unlike bookmarks, downloads and permission prompts, whose ids are
// U64.
inline constexpr CommandArg kActivateTabArgs[] = {{"tabId", ArgType::Text}};
// The drag commands split their data over several calls: this one names the tab, while
// pending_tab_drag and end_tab_drag take no arguments.
inline constexpr CommandArg kBeginTabDragArgs[] = {{"tabId", ArgType::Text}};
inline constexpr CommandArg kCloseOtherTabsArgs[] = {{"tabId", ArgType::Text}};
inline constexpr CommandArg kCloseTabArgs[] = {{"tabId", ArgType::Text}};
inline constexpr CommandArg kCloseTabsToRightArgs[] = {{"tabId", ArgType::Text}};
// Both keys are optional, so a tab can be created with no address and no earlier visit to link it
// to.
inline constexpr CommandArg kCreateTabArgs[] = {{"url", ArgType::OptionalText}, {"predecessorVisitId", ArgType::OptionalU64}};
// Only the position is passed. Neither the tab nor the window is named, so the handler has to
// learn both from something other than its arguments.
inline constexpr CommandArg kDropTabIntoWindowArgs[] = {{"index", ArgType::Index}};
inline constexpr CommandArg kDuplicateTabArgs[] = {{"tabId", ArgType::Text}};
inline constexpr CommandArg kFocusTabArgs[] = {{"tabId", ArgType::Text}};
// Has no window key, unlike move_tab_to_window, which adds one between the tab and the position.
inline constexpr CommandArg kMoveTabArgs[] = {{"tabId", ArgType::Text}, {"index", ArgType::Index}};
// No window is passed because none exists yet; the row answers with a Text instead of the Null of
// the other two move commands.
inline constexpr CommandArg kMoveTabToNewWindowArgs[] = {{"tabId", ArgType::Text}};
inline constexpr CommandArg kMoveTabToWindowArgs[] = {{"tabId", ArgType::Text}, {"window", ArgType::Text}, {"index", ArgType::Index}};
// The three size arguments use Number, not U32 or Index. Changing the type here means changing the
// handler's parameter with it.
inline constexpr CommandArg kSetChromeHeightArgs[] = {{"height", ArgType::Number}};
inline constexpr CommandArg kSetFindHeightArgs[] = {{"height", ArgType::Number}};
inline constexpr CommandArg kSetPanelWidthArgs[] = {{"width", ArgType::Number}};
// One command covers both grouping and ungrouping. `remove` is required even when a tab is being
// added, while the group's id, name and colour may each be absent, so a removal needs values only
// for `tabId` and `remove`.
inline constexpr CommandArg kSetTabGroupArgs[] = {{"tabId", ArgType::Text}, {"groupId", ArgType::OptionalText}, {"groupName", ArgType::OptionalText}, {"groupColor", ArgType::OptionalText}, {"remove", ArgType::Boolean}};
// States the wanted value, so it is not a toggle. Its row answers with a Boolean, while
// set_tab_pinned, of the same shape, answers with Null.
inline constexpr CommandArg kSetTabMutedArgs[] = {{"tabId", ArgType::Text}, {"muted", ArgType::Boolean}};
inline constexpr CommandArg kSetTabPinnedArgs[] = {{"tabId", ArgType::Text}, {"pinned", ArgType::Boolean}};
inline constexpr CommandArg kShowTabMenuArgs[] = {{"tabId", ArgType::Text}};
// The one command whose `tabId` is optional, so its handler must cope with a call that names no
// tab.
inline constexpr CommandArg kToggleSplitViewArgs[] = {{"tabId", ArgType::OptionalText}};
inline constexpr CommandArg kToggleTabGroupArgs[] = {{"tabId", ArgType::Text}};
// The query may be absent when the find bar opens, whereas find_search requires one. The next,
// previous and refresh commands take no arguments, so they depend on a search already held from an
// earlier call.
inline constexpr CommandArg kFindOpenArgs[] = {{"query", ArgType::OptionalText}};
// Case sensitivity must be sent with each search; leaving it out is not a way to keep the earlier
// setting.
inline constexpr CommandArg kFindSearchArgs[] = {{"query", ArgType::Text}, {"caseSensitive", ArgType::Boolean}};
inline constexpr CommandArg kGoBackArgs[] = {{"tabId", ArgType::Text}};
inline constexpr CommandArg kGoForwardArgs[] = {{"tabId", ArgType::Text}};
inline constexpr CommandArg kGoHomeArgs[] = {{"tabId", ArgType::Text}};
// Both keys are Text, so their names, not their types, keep the tab and the address apart.
inline constexpr CommandArg kNavigateTabArgs[] = {{"tabId", ArgType::Text}, {"url", ArgType::Text}};
inline constexpr CommandArg kPrintTabArgs[] = {{"tabId", ArgType::Text}};
inline constexpr CommandArg kReloadTabArgs[] = {{"tabId", ArgType::Text}};
inline constexpr CommandArg kStopTabArgs[] = {{"tabId", ArgType::Text}};
inline constexpr CommandArg kToggleDevtoolsArgs[] = {{"tabId", ArgType::Text}};
// The counterpart of view_source, which takes no arguments. This one names its tab, runs as Sync
// and may answer null.
inline constexpr CommandArg kViewSourceForArgs[] = {{"tabId", ArgType::Text}};
// The step is a word, not a factor, and the row answers with a Number.
inline constexpr CommandArg kZoomWindowArgs[] = {{"direction", ArgType::OneOf, kZoomWindowDirectionChoices}};
// `id` is the U64 of a prompt, not a tab. `answer` is plain Text, so the table does not limit
// which words may be sent.
inline constexpr CommandArg kAnswerPermissionArgs[] = {{"id", ArgType::U64}, {"answer", ArgType::Text}};
// Resets one `kind` for one origin. The next array differs by a single letter in its name and has
// no `kind`, so a row must be matched to the right one with care.
inline constexpr CommandArg kResetSitePermissionArgs[] = {{"origin", ArgType::Text}, {"kind", ArgType::Text}};
inline constexpr CommandArg kResetSitePermissionsArgs[] = {{"origin", ArgType::Text}};
// Three Text values in a row: only the keys separate origin, kind and state.
inline constexpr CommandArg kSetSitePermissionArgs[] = {{"origin", ArgType::Text}, {"kind", ArgType::Text}, {"state", ArgType::Text}};
inline constexpr CommandArg kSitePermissionsArgs[] = {{"origin", ArgType::Text}};
// Looks permissions up by tab, where site_permissions goes by origin. It answers with an Object
// and the other with a List.
inline constexpr CommandArg kTabSitePermissionsArgs[] = {{"tabId", ArgType::Text}};
inline constexpr CommandArg kVelmorayActivityArgs[] = {{"tabId", ArgType::Text}};
// All four texts are required, so an item without a username or address still has to send those
// keys with some text.
inline constexpr CommandArg kVaultAddItemArgs[] = {{"title", ArgType::Text}, {"username", ArgType::Text}, {"password", ArgType::Text}, {"url", ArgType::Text}};
// Takes a host, not a whole URL, so the caller has to pick the host out first.
inline constexpr CommandArg kVaultMatchesArgs[] = {{"host", ArgType::Text}};
// Asks for one field of one item at a time. `field` is plain Text, and the answer may be null, so
// a successful call does not promise a value.
inline constexpr CommandArg kVaultRevealArgs[] = {{"itemId", ArgType::Text}, {"field", ArgType::Text}};
inline constexpr CommandArg kVaultSearchArgs[] = {{"query", ArgType::Text}};
// Whole minutes, with no sign and no fraction. The U32 type sets the only bound the table gives.
inline constexpr CommandArg kVaultSetAutoLockArgs[] = {{"minutes", ArgType::U32}};
inline constexpr CommandArg kSetUpdateAutoCheckArgs[] = {{"enabled", ArgType::Boolean}};
// Names the version to skip; forget_skipped_update, which takes no arguments, is the row for
// undoing it.
inline constexpr CommandArg kSkipUpdateVersionArgs[] = {{"version", ArgType::Text}};

using enum CommandStatus;

// One line per command: name, subsystem, mode, guarded, arguments, called by
// the interface, answer, status. By subsystem, then by name. To build a
// command, register its handler and turn its `NotBuiltYet` into `Built`.
inline constexpr CommandSpec kCommands[] = {
    {"bui_complete", 1, CommandMode::Sync, false, {}, true, Answer::Boolean, Built},
    {"complete_bui", 1, CommandMode::Sync, false, {}, true, Answer::Null, Built},
    {"previous_run", 1, CommandMode::Sync, false, {}, true, Answer::Object, Built},
    {"add_bookmark", 3, CommandMode::Sync, false, kAddBookmarkArgs, true, Answer::Object, Built},
    {"clear_download_dir", 3, CommandMode::Sync, false, {}, true, Answer::Null, Built},
    {"clear_downloads", 3, CommandMode::Sync, false, {}, true, Answer::Null, Built},
    {"clear_history", 3, CommandMode::Sync, false, {}, true, Answer::Null, Built},
    {"clear_history_since", 3, CommandMode::Sync, false, kClearHistorySinceArgs, true, Answer::Number, Built},
    {"control_download", 3, CommandMode::Async, false, kControlDownloadArgs, true, Answer::Null, Built},
    {"create_bookmark_folder", 3, CommandMode::Sync, false, kCreateBookmarkFolderArgs, true, Answer::Object, Built},
    {"delete_bookmark_folder", 3, CommandMode::Sync, false, kDeleteBookmarkFolderArgs, true, Answer::Boolean, Built},
    {"export_bookmarks_to_file", 3, CommandMode::Sync, false, kExportBookmarksToFileArgs, false, Answer::Number, Built},
    {"find_browser_bookmarks", 3, CommandMode::Sync, false, {}, true, Answer::List, Built},
    {"get_bookmark_folders", 3, CommandMode::Sync, false, {}, true, Answer::List, Built},
    {"get_bookmarks", 3, CommandMode::Sync, false, {}, true, Answer::List, Built},
    {"get_browser_settings", 3, CommandMode::Sync, false, {}, true, Answer::Object, Built},
    {"get_download_dir", 3, CommandMode::Sync, false, {}, true, Answer::OptionalText, Built},
    {"get_downloads", 3, CommandMode::Sync, false, {}, true, Answer::List, Built},
    {"get_history", 3, CommandMode::Sync, false, {}, true, Answer::List, Built},
    {"import_bookmarks_from_file", 3, CommandMode::Sync, false, kImportBookmarksFromFileArgs, false, Answer::Number, Built},
    {"import_found_bookmarks", 3, CommandMode::Sync, false, kImportFoundBookmarksArgs, true, Answer::Number, Built},
    {"move_bookmark", 3, CommandMode::Sync, false, kMoveBookmarkArgs, true, Answer::Boolean, Built},
    {"move_bookmark_folder", 3, CommandMode::Sync, false, kMoveBookmarkFolderArgs, true, Answer::Boolean, Built},
    {"open_download", 3, CommandMode::Sync, false, kOpenDownloadArgs, true, Answer::Null, Built},
    {"pick_bookmarks_export_path", 3, CommandMode::Async, false, {}, true, Answer::Value, Built},
    {"pick_bookmarks_file", 3, CommandMode::Async, false, {}, true, Answer::Value, Built},
    {"pick_download_dir", 3, CommandMode::Async, false, {}, true, Answer::OptionalText, Built},
    {"recent_pages", 3, CommandMode::Sync, false, kRecentPagesArgs, true, Answer::List, Built},
    {"remove_bookmark", 3, CommandMode::Sync, false, kRemoveBookmarkArgs, true, Answer::Boolean, Built},
    {"remove_download", 3, CommandMode::Sync, false, kRemoveDownloadArgs, true, Answer::Boolean, Built},
    {"remove_visit", 3, CommandMode::Sync, false, kRemoveVisitArgs, true, Answer::Boolean, Built},
    {"rename_bookmark", 3, CommandMode::Sync, false, kRenameBookmarkArgs, true, Answer::Boolean, Built},
    {"rename_bookmark_folder", 3, CommandMode::Sync, false, kRenameBookmarkFolderArgs, true, Answer::Boolean, Built},
    {"reorder_bookmark", 3, CommandMode::Sync, false, kReorderBookmarkArgs, true, Answer::Boolean, Built},
    {"reveal_download", 3, CommandMode::Sync, false, kRevealDownloadArgs, true, Answer::Null, Built},
    {"set_autofill", 3, CommandMode::Sync, false, kSetAutofillArgs, true, Answer::Object, Built},
    {"set_bookmark_url", 3, CommandMode::Sync, false, kSetBookmarkUrlArgs, true, Answer::Boolean, Built},
    {"set_booster", 3, CommandMode::Sync, false, kSetBoosterArgs, true, Answer::Object, Built},
    {"set_chrome_behaviour", 3, CommandMode::Sync, false, kSetChromeBehaviourArgs, true, Answer::Object, Built},
    {"set_default_zoom", 3, CommandMode::Sync, false, kSetDefaultZoomArgs, true, Answer::Object, Built},
    {"set_energy_saver", 3, CommandMode::Sync, false, kSetEnergySaverArgs, true, Answer::Object, Built},
    {"set_homepage", 3, CommandMode::Sync, false, kSetHomepageArgs, true, Answer::Object, Built},
    {"set_memory_saver", 3, CommandMode::Sync, false, kSetMemorySaverArgs, true, Answer::Object, Built},
    {"set_new_tab_recents", 3, CommandMode::Sync, false, kSetNewTabRecentsArgs, true, Answer::Object, Built},
    {"set_password_save_offers", 3, CommandMode::Sync, false, kSetPasswordSaveOffersArgs, true, Answer::Object, Built},
    {"set_search_engine", 3, CommandMode::Sync, false, kSetSearchEngineArgs, true, Answer::Object, Built},
    {"set_show_bookmarks_bar", 3, CommandMode::Sync, false, kSetShowBookmarksBarArgs, true, Answer::Object, Built},
    {"set_startup", 3, CommandMode::Sync, false, kSetStartupArgs, true, Answer::Object, Built},
    {"set_velmoray", 3, CommandMode::Sync, false, kSetVelmorayArgs, true, Answer::Object, Built},
    {"activate_tab", 4, CommandMode::Async, false, kActivateTabArgs, true, Answer::Null, Built},
    {"begin_tab_drag", 4, CommandMode::Sync, false, kBeginTabDragArgs, true, Answer::Null, Built},
    {"browser_ui_ready", 4, CommandMode::Async, false, {}, true, Answer::Text, Built},
    {"close_other_tabs", 4, CommandMode::Async, false, kCloseOtherTabsArgs, false, Answer::Null, Built},
    {"close_tab", 4, CommandMode::Async, false, kCloseTabArgs, true, Answer::Null, Built},
    {"close_tabs_to_right", 4, CommandMode::Async, false, kCloseTabsToRightArgs, false, Answer::Null, Built},
    {"create_private_window", 4, CommandMode::Async, false, {}, true, Answer::Text, Built},
    {"create_tab", 4, CommandMode::Async, false, kCreateTabArgs, true, Answer::Object, Built},
    {"create_window", 4, CommandMode::Async, false, {}, true, Answer::Text, Built},
    {"drop_tab_into_window", 4, CommandMode::Async, false, kDropTabIntoWindowArgs, true, Answer::Boolean, Built},
    {"duplicate_tab", 4, CommandMode::Async, false, kDuplicateTabArgs, false, Answer::Object, Built},
    {"end_tab_drag", 4, CommandMode::Sync, false, {}, true, Answer::Null, Built},
    {"focus_tab", 4, CommandMode::Async, false, kFocusTabArgs, true, Answer::Null, Built},
    {"get_closed_tabs", 4, CommandMode::Sync, false, {}, true, Answer::List, Built},
    {"get_open_tabs", 4, CommandMode::Sync, false, {}, true, Answer::List, Built},
    {"get_tabs", 4, CommandMode::Sync, false, {}, true, Answer::List, Built},
    {"move_tab", 4, CommandMode::Async, false, kMoveTabArgs, true, Answer::Null, Built},
    {"move_tab_to_new_window", 4, CommandMode::Async, false, kMoveTabToNewWindowArgs, false, Answer::Text, Built},
    {"move_tab_to_window", 4, CommandMode::Async, false, kMoveTabToWindowArgs, false, Answer::Null, Built},
    {"pending_tab_drag", 4, CommandMode::Sync, false, {}, true, Answer::OptionalObject, Built},
    {"reopen_tab", 4, CommandMode::Async, false, {}, true, Answer::OptionalObject, Built},
    {"set_chrome_height", 4, CommandMode::Sync, false, kSetChromeHeightArgs, true, Answer::Null, Built},
    {"set_find_height", 4, CommandMode::Sync, false, kSetFindHeightArgs, true, Answer::Null, Built},
    {"set_panel_width", 4, CommandMode::Sync, false, kSetPanelWidthArgs, true, Answer::Null, Built},
    {"set_tab_group", 4, CommandMode::Async, false, kSetTabGroupArgs, false, Answer::Null, Built},
    {"set_tab_muted", 4, CommandMode::Async, false, kSetTabMutedArgs, true, Answer::Boolean, Built},
    {"set_tab_pinned", 4, CommandMode::Async, false, kSetTabPinnedArgs, false, Answer::Null, Built},
    {"show_tab_menu", 4, CommandMode::Async, false, kShowTabMenuArgs, true, Answer::Null, Built},
    {"toggle_fullscreen", 4, CommandMode::Sync, false, {}, true, Answer::Boolean, Built},
    {"toggle_split_view", 4, CommandMode::Sync, false, kToggleSplitViewArgs, true, Answer::Boolean, Built},
    {"toggle_tab_group", 4, CommandMode::Async, false, kToggleTabGroupArgs, false, Answer::Null, Built},
    {"window_info", 4, CommandMode::Sync, false, {}, true, Answer::Object, Built},
    {"find_close", 5, CommandMode::Async, false, {}, true, Answer::Object, Built},
    {"find_next", 5, CommandMode::Async, false, {}, true, Answer::Object, Built},
    {"find_open", 5, CommandMode::Async, false, kFindOpenArgs, true, Answer::Object, Built},
    {"find_previous", 5, CommandMode::Async, false, {}, true, Answer::Object, Built},
    {"find_refresh", 5, CommandMode::Async, false, {}, false, Answer::Object, Built},
    {"find_search", 5, CommandMode::Async, false, kFindSearchArgs, true, Answer::Object, Built},
    {"find_status", 5, CommandMode::Async, false, {}, true, Answer::Object, Built},
    {"get_zoom", 5, CommandMode::Sync, false, {}, true, Answer::Number, Built},
    {"go_back", 5, CommandMode::Async, false, kGoBackArgs, true, Answer::Null, Built},
    {"go_forward", 5, CommandMode::Async, false, kGoForwardArgs, true, Answer::Null, Built},
    {"go_home", 5, CommandMode::Async, false, kGoHomeArgs, true, Answer::Null, Built},
    {"navigate_tab", 5, CommandMode::Async, false, kNavigateTabArgs, true, Answer::Null, Built},
    {"print_tab", 5, CommandMode::Async, false, kPrintTabArgs, true, Answer::Null, Built},
    {"reload_tab", 5, CommandMode::Async, false, kReloadTabArgs, true, Answer::Null, Built},
    {"save_page", 5, CommandMode::Async, false, {}, true, Answer::OptionalText, Built},
    {"stop_tab", 5, CommandMode::Async, false, kStopTabArgs, true, Answer::Null, Built},
    {"toggle_devtools", 5, CommandMode::Async, false, kToggleDevtoolsArgs, true, Answer::Null, Built},
    {"view_source", 5, CommandMode::Async, false, {}, true, Answer::Object, Built},
    {"view_source_for", 5, CommandMode::Sync, false, kViewSourceForArgs, true, Answer::OptionalObject, Built},
    {"zoom_window", 5, CommandMode::Async, false, kZoomWindowArgs, true, Answer::Number, Built},
    {"answer_permission", 6, CommandMode::Async, false, kAnswerPermissionArgs, true, Answer::Null, Built},
    {"permission_prompts", 6, CommandMode::Sync, false, {}, true, Answer::List, Built},
    {"permission_sites", 6, CommandMode::Sync, false, {}, true, Answer::List, Built},
    {"reset_all_site_permissions", 6, CommandMode::Sync, false, {}, true, Answer::Number, Built},
    {"reset_site_permission", 6, CommandMode::Async, false, kResetSitePermissionArgs, false, Answer::List, Built},
    {"reset_site_permissions", 6, CommandMode::Async, false, kResetSitePermissionsArgs, true, Answer::List, Built},
    {"set_site_permission", 6, CommandMode::Async, false, kSetSitePermissionArgs, true, Answer::List, Built},
    {"site_permissions", 6, CommandMode::Sync, false, kSitePermissionsArgs, true, Answer::List, Built},
    {"tab_site_permissions", 6, CommandMode::Sync, false, kTabSitePermissionsArgs, true, Answer::Object, Built},
    {"velmoray_activity", 7, CommandMode::Sync, true, kVelmorayActivityArgs, true, Answer::Object, Built},
    {"account_status", 8, CommandMode::Async, true, {}, true, Answer::Object, Built},
    {"begin_login", 8, CommandMode::Async, false, {}, true, Answer::Null, Built},
    {"cancel_login", 8, CommandMode::Async, false, {}, true, Answer::Null, Built},
    {"open_corvanta_id_home", 8, CommandMode::Async, true, {}, true, Answer::Null, Built},
    {"sign_out", 8, CommandMode::Async, true, {}, true, Answer::Null, Built},
    {"vault_add_item", 9, CommandMode::Async, true, kVaultAddItemArgs, true, Answer::Value, Built},
    {"vault_begin_enrollment", 9, CommandMode::Async, true, {}, true, Answer::Object, Built},
    {"vault_default_auto_lock", 9, CommandMode::Sync, true, {}, false, Answer::Number, Built},
    {"vault_lock", 9, CommandMode::Sync, true, {}, true, Answer::Object, Built},
    {"vault_matches", 9, CommandMode::Sync, true, kVaultMatchesArgs, false, Answer::List, Built},
    {"vault_open_home", 9, CommandMode::Async, true, {}, true, Answer::Value, Built},
    {"vault_poll_enrollment", 9, CommandMode::Async, true, {}, true, Answer::Object, Built},
    {"vault_restart_enrollment", 9, CommandMode::Async, true, {}, true, Answer::Object, Built},
    {"vault_reveal", 9, CommandMode::Sync, true, kVaultRevealArgs, true, Answer::OptionalText, Built},
    {"vault_search", 9, CommandMode::Sync, true, kVaultSearchArgs, true, Answer::List, Built},
    {"vault_set_auto_lock", 9, CommandMode::Sync, true, kVaultSetAutoLockArgs, true, Answer::Object, Built},
    {"vault_snapshot", 9, CommandMode::Async, true, {}, true, Answer::Object, Built},
    {"vault_sync", 9, CommandMode::Async, true, {}, true, Answer::Object, Built},
    {"vault_touch", 9, CommandMode::Sync, true, {}, true, Answer::Null, Built},
    {"vault_unlock", 9, CommandMode::Async, true, {}, true, Answer::Object, Built},
    {"check_for_updates", 10, CommandMode::Async, false, {}, true, Answer::Object, Built},
    {"forget_skipped_update", 10, CommandMode::Sync, false, {}, true, Answer::Object, Built},
    {"get_update_state", 10, CommandMode::Sync, false, {}, true, Answer::Object, Built},
    {"install_update", 10, CommandMode::Async, false, {}, true, Answer::Object, Built},
    {"mark_whats_new_seen", 10, CommandMode::Sync, false, {}, true, Answer::Object, Built},
    {"set_update_auto_check", 10, CommandMode::Sync, false, kSetUpdateAutoCheckArgs, true, Answer::Object, Built},
    {"skip_update_version", 10, CommandMode::Sync, false, kSkipUpdateVersionArgs, true, Answer::Object, Built},
    {"whats_new_release", 10, CommandMode::Sync, false, {}, true, Answer::Object, Built},
    {"whats_new_state", 10, CommandMode::Sync, false, {}, true, Answer::Object, Built},
};

}  // namespace command_table_entries

// In the order of the table: by subsystem, then by name.
constexpr std::span<const CommandSpec> command_table() { return command_table_entries::kCommands; }

// Exact, case-sensitive match of the whole name; null for any other text.
const CommandSpec* find_command(std::string_view name);

}  // namespace parvello
