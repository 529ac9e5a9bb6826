// The program's commands: each subsystem registers its own.
#include "src/browser/browser_commands.h"
#include "src/corvanta_id/identity_commands.h"
#include "src/lib/dispatcher.h"
#include "src/lib/shell_commands.h"
#include "src/lib/store_wiring.h"
#include "src/murzen/commands/vault_commands.h"
#include "src/permission_engine/permission_commands.h"
#include "src/permissions/site_permission_commands.h"
#include "src/update/update_commands.h"
#include "src/velmoray/velmoray_commands.h"
#include "src/windows/tab_commands.h"
#include "src/windows/window_commands.h"

namespace parvello {

CommandHandlers program_command_handlers() {
  CommandHandlers handlers;
  add_shell_commands(handlers);
  add_store_commands(handlers);
  corvanta_id::add_identity_commands(handlers);
  murzen::add_vault_commands(handlers);

  // Windows and tabs.
  handlers.add<"window_info">(&window_info_command);
  handlers.add<"get_tabs">(&get_tabs_command);
  handlers.add<"get_open_tabs">(&get_open_tabs_command);
  handlers.add<"get_closed_tabs">(&get_closed_tabs_command);
  handlers.add<"set_chrome_height">(&set_chrome_height_command);
  handlers.add<"set_panel_width">(&set_panel_width_command);
  handlers.add<"set_find_height">(&set_find_height_command);
  handlers.add<"toggle_fullscreen">(&toggle_fullscreen_command);
  handlers.add<"create_window">(&create_window_command);
  handlers.add<"create_private_window">(&create_private_window_command);
  handlers.add<"create_tab">(&create_tab_command);
  handlers.add<"activate_tab">(&activate_tab_command);
  handlers.add<"focus_tab">(&focus_tab_command);
  handlers.add<"set_tab_muted">(&set_tab_muted_command);
  handlers.add<"browser_ui_ready">(&browser_ui_ready_command);
  handlers.add<"close_tab">(&close_tab_command);
  handlers.add<"close_other_tabs">(&close_other_tabs_command);
  handlers.add<"close_tabs_to_right">(&close_tabs_to_right_command);
  handlers.add<"reopen_tab">(&reopen_tab_command);
  handlers.add<"set_tab_pinned">(&set_tab_pinned_command);
  handlers.add<"set_tab_group">(&set_tab_group_command);
  handlers.add<"toggle_tab_group">(&toggle_tab_group_command);
  handlers.add<"duplicate_tab">(&duplicate_tab_command);
  handlers.add<"move_tab">(&move_tab_command);
  handlers.add<"move_tab_to_window">(&move_tab_to_window_command);
  handlers.add<"move_tab_to_new_window">(&move_tab_to_new_window_command);
  handlers.add<"show_tab_menu">(&show_tab_menu_command);
  handlers.add<"drop_tab_into_window">(&drop_tab_into_window_command);
  handlers.add<"begin_tab_drag">(&begin_tab_drag_command);
  handlers.add<"end_tab_drag">(&end_tab_drag_command);
  handlers.add<"pending_tab_drag">(&pending_tab_drag_command);
  handlers.add<"toggle_split_view">(&toggle_split_view_command);

  add_browser_commands(handlers);

  add_update_commands(handlers);
  add_site_permission_commands(handlers);
  add_permission_commands(handlers);

  add_velmoray_commands(handlers);
  return handlers;
}

}  // namespace parvello
