#include "src/browser/browser_commands.h"

#include "src/browser/find_in_page.h"
#include "src/browser/page_source.h"
#include "src/browser/save_page.h"
#include "src/browser/tab_page_commands.h"
#include "src/browser/window_zoom.h"

namespace parvello {

void add_browser_commands(CommandHandlers& handlers) {
  handlers.add<"navigate_tab">(&navigate_tab_command);
  handlers.add<"go_home">(&go_home_command);
  handlers.add<"go_back">(&go_back_command);
  handlers.add<"go_forward">(&go_forward_command);
  handlers.add<"reload_tab">(&reload_tab_command);
  handlers.add<"stop_tab">(&stop_tab_command);
  handlers.add<"print_tab">(&print_tab_command);
  handlers.add<"toggle_devtools">(&toggle_devtools_command);
  handlers.add<"get_zoom">(&get_zoom_command);
  handlers.add<"zoom_window">(&zoom_window_command);
  handlers.add<"find_open">(&find_open_command);
  handlers.add<"find_search">(&find_search_command);
  handlers.add<"find_next">(&find_next_command);
  handlers.add<"find_previous">(&find_previous_command);
  handlers.add<"find_refresh">(&find_refresh_command);
  handlers.add<"find_status">(&find_status_command);
  handlers.add<"find_close">(&find_close_command);
  handlers.add<"view_source">(&view_source_command);
  handlers.add<"view_source_for">(&view_source_for_command);
  handlers.add<"save_page">(&save_page_command);
}

}  // namespace parvello
